/*
 * Picks the storage engine from the form of the location string; the first matching rule wins.
 */
#include <string_view>

#include "storage_impl.h"

namespace tsv {

std::unique_ptr<Storage> OpenStorage(const std::string& location, int connections) {
  const std::string_view l = location;
  if (l.starts_with("sqlite:")) return OpenSqliteStorage(location.substr(7));
  if (l.ends_with(".db") && !l.starts_with("postgres")) return OpenSqliteStorage(location);
  if (l.starts_with("postgresql://") || l.starts_with("postgres://") || l.find('=') != std::string_view::npos)
    return OpenPostgresStorage(location, connections);
  throw std::runtime_error("unknown database location '" + location +
                           "' (use sqlite:PATH or a PostgreSQL address or key=value string)");
}

}  // namespace tsv
