#pragma once

// Strict reader for the game's XML tables: every element named "Object", at any depth and in
// document order, is one row whose columns are its attributes. Problems never throw; each one
// becomes a "file:line: message" diagnostic, the faulty row is dropped and the rest still load.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tav {

struct Diagnostic {
  std::string file;
  int line = 0;  // 1-based
  std::string message;

  // "file:line: message", ready for the log.
  [[nodiscard]] std::string Text() const;
};

using Diagnostics = std::vector<Diagnostic>;

// Strict number parsing: the whole text must be the number, with no blanks, no locale and
// nothing left over. Integers are decimal with an optional sign; floats use "." and must be
// finite; booleans are integers, non-zero meaning true.
[[nodiscard]] std::optional<int> ParseStrictInt(std::string_view text);
[[nodiscard]] std::optional<float> ParseStrictFloat(std::string_view text);
[[nodiscard]] std::optional<bool> ParseStrictBool(std::string_view text);

// One "Object" element. It reports into the Diagnostics it was made with, which must outlive it.
class XmlRow {
 public:
  struct Attribute {
    std::string name;
    std::string value;
    int line = 0;
  };

  XmlRow(std::string file, int line, std::vector<Attribute> attributes, Diagnostics& diag);

  [[nodiscard]] int Line() const { return m_nLine; }
  [[nodiscard]] const std::string& File() const { return m_strFile; }
  [[nodiscard]] bool Has(std::string_view name) const { return Find(name) != nullptr; }
  [[nodiscard]] const Attribute* Find(std::string_view name) const;

  // Each Read leaves `out` untouched when the attribute is absent (the caller's default, 0 for
  // the tables) and answers whether it was present and well formed. A malformed value is
  // reported at its own line and rejects the row.
  bool Read(std::string_view name, int& out);
  bool Read(std::string_view name, float& out);
  bool Read(std::string_view name, bool& out);
  bool Read(std::string_view name, std::string& out);

  // Like Read, but an absent key is a fault too: a row without its key cannot be stored.
  bool ReadKey(std::string_view name, int& out);

  // Reports, without rejecting the row, every attribute that is not one of `known`: a
  // misspelt column would otherwise silently read as 0.
  void CheckColumns(std::initializer_list<std::string_view> known);

  // Reports a problem on this row, at `line` or else at the row's own line; `rejects` drops
  // the row.
  void Report(std::string_view message, bool rejects, std::optional<int> line = std::nullopt);

  // False once a problem that drops the row has been reported.
  [[nodiscard]] bool IsValid() const { return m_bValid; }

 private:
  std::string m_strFile;
  int m_nLine = 0;
  std::vector<Attribute> m_attributes;
  Diagnostics* m_pDiag = nullptr;
  bool m_bValid = true;
};

// The rows of one XML text. A document that fails to parse is reported at the error's line and
// keeps the rows that were complete before the error.
class XmlTable {
 public:
  XmlTable(std::string_view text, std::string_view fileName, Diagnostics& diag);

  [[nodiscard]] std::vector<XmlRow>& Rows() { return m_rows; }
  [[nodiscard]] bool IsWellFormed() const { return m_bWellFormed; }

 private:
  std::vector<XmlRow> m_rows;
  bool m_bWellFormed = true;
};

// Detects repeated keys within one table; the first row with a key wins.
class KeyRegistry {
 public:
  // Answers true for a new key; for a repeated one reports the row, rejects it and answers
  // false.
  bool Claim(int key, std::string_view keyName, XmlRow& row);

 private:
  std::unordered_map<int, int> m_firstLine;  // key -> line of its first row
};

}  // namespace tav
