/*
 * Turns the text of an XML table into rows and reads typed values out of them, collecting problems
 * in a Diagnostics list. XmlTable parses a private copy, and CollectRows walks the tree, maps the
 * parser's name pointers back to lines and builds an XmlRow for each complete Object element.
 * Callers then use Read, ReadKey and CheckColumns on a row, and KeyRegistry::Claim with its key. A
 * rejecting fault only clears the row's valid flag, so the caller must ask IsValid before keeping
 * the row.
 */
#include "content/xml_table.h"

#include <pugixml.hpp>

#include "platform/core/data_limits.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <type_traits>
#include <utility>

namespace tav {

std::string Diagnostic::Text() const { return file + ":" + std::to_string(line) + ": " + message; }

// Strips one leading '+' unless a '-' follows: "+5" gives 5, while "+-5" keeps its plus and fails
// instead of reading as -5.
std::optional<int> ParseStrictInt(std::string_view text) {
  // from_chars takes a leading '-' but not '+'; the tables allow either sign.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // Empty text and a lone sign fail to parse, 99999999999 is out of range, and "12a" or "12 "
  // stops short of the end; each gives nullopt.
  if (ec != std::errc{} || ptr != end) return std::nullopt;
  return value;
}

std::optional<float> ParseStrictFloat(std::string_view text) {
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  float value = 0.0f;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
  // from_chars also accepts "inf" and "nan", hence the extra test for a finite value.
  if (ec != std::errc{} || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Goes through the integer parser, so "2" and "-1" are true, "0" is false and the word "true" is
// malformed.
std::optional<bool> ParseStrictBool(std::string_view text) {
  const auto value = ParseStrictInt(text);
  if (!value) return std::nullopt;
  return *value != 0;
}

// ---------------------------------------------------------------------------------------------

XmlRow::XmlRow(std::string file, int line, std::vector<Attribute> attributes, Diagnostics& diag)
    : m_strFile(std::move(file)), m_nLine(line), m_attributes(std::move(attributes)), m_pDiag(&diag) {
  // A repeated attribute leaves it unclear which value was meant.
  for (std::size_t i = 0; i < m_attributes.size(); ++i) {
    // Compares with earlier attributes only and stops at the first match, so a name given three
    // times is reported twice, at its second and third places.
    for (std::size_t j = 0; j < i; ++j) {
      if (m_attributes[i].name == m_attributes[j].name) {
        Report("attribute " + m_attributes[i].name + " given twice (row skipped)", true, m_attributes[i].line);
        break;
      }
    }
  }
}

// Answers the first attribute of that name, or null. The pointer leads into the row's own vector
// and must not be used after the row is gone.
const XmlRow::Attribute* XmlRow::Find(std::string_view name) const {
  const auto it =
      std::find_if(m_attributes.begin(), m_attributes.end(), [name](const Attribute& a) { return a.name == name; });
  return it == m_attributes.end() ? nullptr : &*it;
}

namespace {

template <class T>
std::optional<T> ParseAs(std::string_view text) {
  if constexpr (std::is_same_v<T, int>)
    return ParseStrictInt(text);
  else if constexpr (std::is_same_v<T, float>)
    return ParseStrictFloat(text);
  else
    return ParseStrictBool(text);
}

template <class T>
constexpr std::string_view KindName() {
  if constexpr (std::is_same_v<T, int>)
    return "integer";
  else if constexpr (std::is_same_v<T, float>)
    return "number";
  else
    return "integer flag";
}

// T picks both the parser and the wording of the message. `out` is written only after a successful
// parse, so the caller's default survives a malformed value as well as an absent one.
template <class T>
bool ReadNumber(XmlRow& row, std::string_view name, T& out) {
  const XmlRow::Attribute* attr = row.Find(name);
  if (attr == nullptr) return false;
  const std::optional<T> value = ParseAs<T>(attr->value);
  if (!value) {
    row.Report(
        "malformed " + std::string(KindName<T>()) + " '" + attr->value + "' in " + std::string(name) + " (row skipped)",
        true, attr->line);
    return false;
  }
  out = *value;
  return true;
}

}  // namespace

bool XmlRow::Read(std::string_view name, int& out) { return ReadNumber(*this, name, out); }
bool XmlRow::Read(std::string_view name, float& out) { return ReadNumber(*this, name, out); }
bool XmlRow::Read(std::string_view name, bool& out) { return ReadNumber(*this, name, out); }

bool XmlRow::Read(std::string_view name, std::string& out) {
  const Attribute* attr = Find(name);
  if (attr == nullptr) return false;
  out = attr->value;
  return true;
}

// Absence is reported here and a malformed value inside Read, so a faulty key gets one report
// either way.
bool XmlRow::ReadKey(std::string_view name, int& out) {
  if (!Has(name)) {
    Report("row has no " + std::string(name) + " (row skipped)", true);
    return false;
  }
  return Read(name, out);
}

void XmlRow::CheckColumns(std::initializer_list<std::string_view> known) {
  for (const Attribute& attr : m_attributes) {
    if (std::find(known.begin(), known.end(), attr.name) == known.end()) {
      Report("unknown attribute " + attr.name + " (ignored)", false, attr.line);
    }
  }
}

void XmlRow::Report(std::string_view message, bool rejects, std::optional<int> line) {
  m_pDiag->push_back(Diagnostic{m_strFile, line.value_or(m_nLine), std::string(message)});
  // Validity only goes from true to false: a later report with `rejects` false does not bring the
  // row back.
  if (rejects) m_bValid = false;
}

// ---------------------------------------------------------------------------------------------

namespace {

constexpr int kMaxXmlDepth = eng::limits::kMaxNesting;

// Notes the offset of each line break once, so that a look-up is a binary search instead of a new
// scan of the text.
class LineIndex {
 public:
  explicit LineIndex(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') m_breaks.push_back(i);
    }
  }
  [[nodiscard]] int LineOf(std::size_t offset) const {
    const auto it = std::lower_bound(m_breaks.begin(), m_breaks.end(), offset);
    return static_cast<int>(it - m_breaks.begin()) + 1;
  }

 private:
  std::vector<std::size_t> m_breaks;
};

// Offset just past the '>' that closes the start tag beginning at `from`, or npos when the text
// ends first. Quoted attribute values may hold '>'.
std::size_t EndOfStartTag(std::string_view text, std::size_t from) {
  // The quote character now open, or 0 outside a value. Only the same character closes it, so an
  // apostrophe within double quotes is plain text.
  char quote = 0;
  for (std::size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// Rows in document order, walked without recursion: a table nested thousands deep must not
// overflow the stack. Elements below the nesting limit are reported once and skipped.
void CollectRows(pugi::xml_node root, const char* buffer, std::size_t errorOffset, std::string_view text,
                 const LineIndex& lines, const std::string& file, Diagnostics& diag, std::vector<XmlRow>& rows) {
  bool reportedDepth = false;
  // Top-level nodes have depth 1. Every step down or up must adjust this, because the nesting
  // limit is tested against it.
  int depth = 1;
  pugi::xml_node node = root.first_child();
  while (node) {
    if (node.type() == pugi::node_element && std::string_view(node.name()) == "Object") {
      const auto nameOffset = static_cast<std::size_t>(node.name() - buffer);
      const int line = lines.LineOf(nameOffset);
      // Searched in the original text, since the in-place parser writes terminators over
      // delimiters in its buffer.
      const std::size_t tagEnd = EndOfStartTag(text, nameOffset);
      if (tagEnd == std::string_view::npos || tagEnd > errorOffset) {
        // The parser stopped inside this tag, so its attributes may be cut short.
        diag.push_back({file, line, "row cut off by the XML error (row skipped)"});
        return;
      }
      std::vector<XmlRow::Attribute> attributes;
      for (const pugi::xml_attribute attr : node.attributes()) {
        const auto attrOffset = static_cast<std::size_t>(attr.name() - buffer);
        // Copies name and value into the row's own strings; the parser's pointers end with the
        // buffer.
        attributes.push_back({attr.name(), attr.value(), lines.LineOf(attrOffset)});
      }
      rows.emplace_back(file, line, std::move(attributes), diag);
    }
    pugi::xml_node child = node.type() == pugi::node_element ? node.first_child() : pugi::xml_node();
    if (child && depth >= kMaxXmlDepth) {
      if (!reportedDepth)
        diag.push_back({file, lines.LineOf(static_cast<std::size_t>(node.name() - buffer)),
                        "elements nested more than " + std::to_string(kMaxXmlDepth) + " deep (inner ones skipped)"});
      reportedDepth = true;
      child = pugi::xml_node();
    }
    if (child) {
      node = child;
      ++depth;
      continue;
    }
    // Climbs until a node has a next sibling, but no higher than the top level. In <a><b/></a>, b
    // climbs to a and depth returns from 2 to 1; a has no sibling, so the walk ends.
    while (node && !node.next_sibling() && node.parent() != root) {
      node = node.parent();
      --depth;
    }
    node = node ? node.next_sibling() : node;
  }
}

}  // namespace

XmlTable::XmlTable(std::string_view text, std::string_view fileName, Diagnostics& diag) {
  const std::string file(fileName);
  // Parsed in place over a private copy, so that every name pointer maps back to an offset of
  // the original text, and from there to its line.
  std::string buffer(text);
  // Declared after `buffer` so that it is destroyed first: its nodes point into that buffer.
  pugi::xml_document doc;
  const pugi::xml_parse_result result =
      doc.load_buffer_inplace(buffer.data(), buffer.size(), pugi::parse_default, pugi::encoding_utf8);
  const LineIndex lines(text);

  // Without an error the limit is the end of the text, which no closed start tag can pass.
  std::size_t errorOffset = text.size();
  if (!result) {
    m_bWellFormed = false;
    errorOffset = static_cast<std::size_t>(std::max<std::ptrdiff_t>(result.offset, 0));
    diag.push_back({file, lines.LineOf(errorOffset), std::string("XML error: ") + result.description()});
  }
  // Runs after a parse error too: pugixml keeps the nodes built before it, and the walk stops at a
  // row whose start tag reaches beyond errorOffset.
  CollectRows(doc, buffer.data(), errorOffset, text, lines, file, diag, m_rows);
}

// ---------------------------------------------------------------------------------------------

bool KeyRegistry::Claim(int key, std::string_view keyName, XmlRow& row) {
  const auto [it, inserted] = m_firstLine.emplace(key, row.Line());
  if (inserted) return true;
  row.Report("repeated " + std::string(keyName) + " " + std::to_string(key) + ", first given on line " +
                 std::to_string(it->second) + " (row skipped)",
             true);
  return false;
}

}  // namespace tav
