#pragma once
// Between the storage factory and its two engines.
#include <memory>
#include <stdexcept>
#include <string>

#include "storage.h"

namespace tsv {

[[nodiscard]] std::unique_ptr<Storage> OpenSqliteStorage(const std::string& path);
[[nodiscard]] std::unique_ptr<Storage> OpenPostgresStorage(const std::string& conninfo, int connections);

/// A database whose schema is newer than this binary knows must not be written by it.
inline void CheckKnownVersion(int64_t have, const std::vector<Migration>& steps) {
  const int64_t known = steps.empty() ? 0 : steps.back().version;
  if (have > known)
    throw std::runtime_error("the database schema is at version " + std::to_string(have) +
                             ", newer than this service knows (" + std::to_string(known) + ")");
}

}  // namespace tsv
