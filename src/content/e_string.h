#pragma once

#include <array>

namespace tav {

// Ids of the game string table ("nID" of "Table/tb_gamestring"). Ids without a user in this
// release are still carried by the table.
enum class eString : int {
  NETWORK_FAILED_CONNECTED = 10,
  NETWORK_NO_GOOD = 11,
  EXIT_GAME = 100,  // exit question from the lobby, Korean only
  RETURN_LOBBY = 101,
  TRY_FAIL = 103,
  REVIEW_TITLE = 200,  // review prompt, Korean only
  REVIEW_TEXT = 201,
  REVIEW_THANK = 202,
  REVIEW_RATE_BTN = 203,
  BUTTON_OK = 900,  // message box buttons, every language
  BUTTON_CANCEL = 901,
  BUTTON_EXIT = 902,
  BUTTON_RETRY = 903,
};

inline constexpr std::array<eString, 13> ALL_GAME_STRINGS{
    eString::NETWORK_FAILED_CONNECTED,
    eString::NETWORK_NO_GOOD,
    eString::EXIT_GAME,
    eString::RETURN_LOBBY,
    eString::TRY_FAIL,
    eString::REVIEW_TITLE,
    eString::REVIEW_TEXT,
    eString::REVIEW_THANK,
    eString::REVIEW_RATE_BTN,
    eString::BUTTON_OK,
    eString::BUTTON_CANCEL,
    eString::BUTTON_EXIT,
    eString::BUTTON_RETRY,
};

}  // namespace tav
