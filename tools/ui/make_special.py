#!/usr/bin/env python3
"""Writes the special lobby's scene from one layout description. Run from the repository root:

    python3 tools/ui/make_special.py

It rewrites resources/scenes/Special.json.
"""
from make_lobby import INK, button, coin, fix_coin, label, obj, sprite, ticket, touch, write

CONTROLLER = "SpecialManager"
# One card per row of the special-stage table, in its order: the name is the table's and is
# written over by the controller; the pictures are ours.
GAMES = [(11, "Robin Hood", "ui/special_game_target"), (12, "Ulysses", "ui/special_game_target_far"),
         (31, "Heracles", "ui/special_game_distance")]
CARD_X, CARD_Y, CARD_GAP = -540, 62, 165
PAY_X, PAY_Y = -375, -206


def toggle(name, pos, on_icon, off_icon, method, caption):
    base = "UI/Top/" + name
    return obj(name, pos, [sprite("ui/button_round_secondary", 6), touch(),
                           {"type": "UIToggle", "objOn": base + "/Muted", "objOff": base + "/Playing",
                            "onChange": [{"target": CONTROLLER, "method": method}]}],
               [obj("Playing", (0, 4), [sprite("icons/" + on_icon, 7, (52, 52))]),
                obj("Muted", (0, 4), [sprite("icons/" + off_icon, 7, (52, 52))], active=False),
                obj("Caption", (0, -62), [label(caption, 18, 7, outline=3)])])


def top():
    # The strip between the ticket counter and the switches stays free for the promotion
    # picture of the persistent managers, as in the main lobby.
    strip = obj("Top", children=[coin("Coin", (-505, 318)), ticket((-270, 318)),
                                 toggle("Music", (470, 300), "music_on", "music_off", "OnClickToggleBGM", "MUSIC"),
                                 toggle("Sound", (575, 300), "sound_on", "sound_off", "OnClickToggleSound", "SOUND")])
    fix_coin(strip, "UI")
    return strip


def game_card(k, no, name, picture):
    # Selected, the card grows and shows its gold ring ("Active"); its caption is the name.
    x = CARD_X + CARD_GAP * k
    return obj("Stage_%d" % no, (x, CARD_Y), [sprite("ui/panel", 4, (156, 196), True), touch(),
                                               button(CONTROLLER, "OnClickSpecialGame%d" % no)], [
        obj("Back", (0, 18), [sprite("ui/panel_dark", 5, (132, 124), True)]),
        obj("Picture", (0, 18), [sprite(picture, 6, (112, 112))]),
        obj("Name", (0, -70), [label(name, 21, 6, INK)]),
        obj("Active", None, [sprite("ui/special_selected_frame", 7, (176, 216), True)], [
            obj("Tab", (0, 106), [sprite("ui/ribbon_gold", 8, (118, 34), True)],
                [obj("Label", (0, 1), [label("CHOSEN", 16, 9, INK)])])], active=False),
    ])


def pay_button(name, pos, icon, price_text, method, style):
    return obj(name, pos, [sprite("ui/button_" + style, 6, (330, 112), True), touch(), button(CONTROLLER, method)], [
        obj("Label", (-56, 8), [label("PLAY", 44, 7, outline=4)]),
        obj("Price", (86, 4), [sprite("ui/counter_back", 7, (118, 56), True)], [
            obj("Icon", (-34, 0), [sprite("icons/" + icon, 8, (44, 44))]),
            obj("Value", (18, 2), [label(price_text, 26, 8, outline=3)])]),
    ])


def choose_panel():
    cards = [game_card(k, no, name, picture) for k, (no, name, picture) in enumerate(GAMES)]
    heading = obj("Heading", (-375, 250), [label("SPECIAL GAMES", 44, 4, outline=5)], [
        obj("Hint", (0, -40), [label("Pick a game and beat the week's best!", 22, 4, INK, bold=False)])])
    name = obj("StageName", (PAY_X, -90), [sprite("ui/ribbon_gold", 4, (380, 66), True)], [
        obj("Label", (0, 2), [label("", 34, 5, INK)])])
    pay = obj("Pay", children=[
        pay_button("KeyBtn", (PAY_X, PAY_Y), "ticket", "x1", "OnClickPlayByTicket", "primary"),
        pay_button("GoldBtn", (PAY_X, PAY_Y), "gold", "300", "OnClickPlayByGold", "secondary"),
    ])
    back = obj("LobbyBtn", (-575, -280), [sprite("ui/button_round_secondary", 6), touch(),
                                         button(CONTROLLER, "OnClickGotoLobby")],
               [obj("Icon", (0, 4), [sprite("icons/home", 7, (52, 52))]),
                obj("Caption", (0, -54), [label("LOBBY", 18, 7, outline=3)])])
    return obj("Choose", children=[heading, *cards, name, pay, back])


def rank_board():
    # The rank view's own template, embedded: always open, so without its dim backdrop and its
    # close button, and a little smaller to sit beside the game cards.
    return {"template": "RankPanel", "name": "RankPanel", "position": [200, -30], "scale": [0.82, 0.82],
            "set": {"Dim": {"active": False}, "CloseBtn": {"active": False},
                    "Frame/Title": {"UILabel": {"text": "Weekly Ranking"}}}}


def backdrop():
    def art(name, pos, picture, order, scale=None):
        o = {"name": name, "components": [{"type": "SpriteRenderer", "sprite": picture, "sortingOrder": order}]}
        if pos:
            o["position"] = list(pos)
        if scale:
            o["scale"] = list(scale)
        return o

    return [
        art("Sky", None, "stage/sky_background", -10),
        art("Cloud_1", (-3.4, 3.1), "stage/cloud_1", -8),
        art("Cloud_2", (5.2, 2.6), "stage/cloud_2", -8, (0.8, 0.8)),
        art("Hills", (0, -3.4), "stage/hills", -5),
        {"template": "Ground", "name": "Ground", "position": [0, -3.3]},
        art("Tree", (-7.3, -3.1), "stage/tree", -4, (-0.8, 0.8)),
        # A practice target at the end of the range, beside the board.
        art("Target", (7.35, -2.45), "stage/target", -3, (0.9, 0.9)),
    ]


def scene():
    world = [
        {"name": "Main Camera", "tag": "MainCamera", "components": [{
            "type": "Camera", "orthographicSize": 4.5, "depth": 0, "clearFlags": "SolidColor",
            "backgroundColor": "#4CBDF0", "cullingMask": -33}]},
        {"name": "UI Camera", "layer": "UI", "components": [{
            "type": "Camera", "isUI": True, "orthographicSize": 360, "depth": 10, "cullingMask": 32}]},
        {"name": "EventSystem", "components": [{"type": "EventSystem"}]},
        *backdrop(),
        {"name": CONTROLLER, "components": [{
            "type": "SpecialManager", "m_RankPanel": "UI/RankPanel", "objKeyBtn": "UI/Choose/Pay/KeyBtn",
            "objGoldBtn": "UI/Choose/Pay/GoldBtn", "labelKeyGold": "UI/Choose/Pay/GoldBtn/Price/Value",
            "tgBgm": "UI/Top/Music", "tgSound": "UI/Top/Sound", "labelStageName": "UI/Choose/StageName/Label",
            "transButton": ["UI/Choose/Stage_%d" % no for no, _, _ in GAMES]}]},
    ]
    ui = obj("UI", comps=[{"type": "UIRoot"}], children=[top(), choose_panel(), rank_board()])
    return {"objects": world + [ui]}


if __name__ == "__main__":
    write("scenes/Special.json", scene())
