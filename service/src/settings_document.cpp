/*
 * Keeps one ready-made answer, body and tag together, and replaces it as a whole when the file
 * yields new values. Current decides under the lock whether to read the file and hands out a
 * shared pointer, so a caller's version stays alive and unchanged after a replacement. Matches
 * needs no state: it compares a request header with the tag of such a version.
 */
#include "settings_document.h"

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "service_config.h"
#include "token.h"

namespace tsv {

SettingsDocument::SettingsDocument(const std::map<std::string, int64_t>& initial, std::filesystem::path file)
    : m_file(std::move(file)), m_current(Make(initial)) {}

std::shared_ptr<const SettingsDocument::Version> SettingsDocument::Make(const std::map<std::string, int64_t>& values) {
  auto v = std::make_shared<Version>();
  // The map is sorted by name, so equal settings give the same text and the same tag, however the
  // file orders them.
  v->body = nlohmann::json(values).dump();
  v->etag = "\"" + Sha256Hex(v->body).substr(0, 32) + "\"";
  return v;
}

std::shared_ptr<const SettingsDocument::Version> SettingsDocument::Current() {
  std::lock_guard lock(m_mutex);
  if (m_file.empty()) return m_current;
  std::error_code timeError, sizeError;
  const auto time = std::filesystem::last_write_time(m_file, timeError);
  const auto size = std::filesystem::file_size(m_file, sizeError);
  if (timeError || sizeError) return m_current;
  // A file written twice within one tick of the file clock keeps its time and may keep its
  // size: until its time lies safely in the past, it is read again on every request.
  if (time == m_seenTime && size == m_seenSize && m_settled) return m_current;
  // Time and size are noted before the read, so a write that lands in between shows as a change on
  // the next call. They also stand when the read fails: a broken file older than two seconds is
  // reported once, not on every call.
  m_seenTime = time;
  m_seenSize = size;
  m_settled = std::filesystem::file_time_type::clock::now() - time > std::chrono::seconds(2);
  try {
    auto next = Make(LoadRemoteSettingsFile(m_file));
    if (next->etag != m_current->etag)
      std::fprintf(stderr, "tavrin-service: remote settings changed in %s\n", m_file.string().c_str());
    m_current = std::move(next);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tavrin-service: %s; the settings read before are kept\n", e.what());
  }
  return m_current;
}

bool SettingsDocument::Matches(std::string_view ifNoneMatch, std::string_view etag) {
  size_t start = 0;
  while (start <= ifNoneMatch.size()) {
    const size_t comma = ifNoneMatch.find(',', start);
    // The list is cut at commas: for W/"a", "b" the tags compared are "a" and "b", quotes
    // included.
    std::string_view tag = ifNoneMatch.substr(start, comma == std::string_view::npos ? comma : comma - start);
    while (!tag.empty() && (tag.front() == ' ' || tag.front() == '\t')) tag.remove_prefix(1);
    while (!tag.empty() && (tag.back() == ' ' || tag.back() == '\t')) tag.remove_suffix(1);
    if (tag.starts_with("W/")) tag.remove_prefix(2);  // If-None-Match compares weakly
    if (tag == "*" || tag == etag) return true;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return false;
}

}  // namespace tsv
