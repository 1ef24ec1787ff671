#include <random>

#include "platform/core/log.h"
#include "platform/core/main_queue.h"
#include "platform/services/service_link.h"

namespace eng {

// The web build does not open the link (Services::InstallDefaults plays offline there): its
// requests block a worker thread, and the browser has none. What links against it gets a link
// that reaches nothing, says so once, and keeps nothing it could lose.
struct ServiceLink::Impl {
  ServiceLinkSettings settings;
};

std::string NewItemId() {
  static std::mt19937_64 rng{std::random_device{}()};
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(rng()),
                static_cast<unsigned long long>(rng()));
  return text;
}

ServiceLink::ServiceLink(ServiceLinkSettings settings) : m_impl(std::make_unique<Impl>()) {
  m_impl->settings = std::move(settings);
  log::error("# The online service link is not available in the browser; nothing will be sent to {}",
             m_impl->settings.address);
}

ServiceLink::~ServiceLink() = default;

const ServiceLinkSettings& ServiceLink::settings() const { return m_impl->settings; }
std::string ServiceLink::playerId() const { return {}; }

void ServiceLink::Enqueue(std::string_view kind, std::string_view target, std::string_view) {
  log::error("# Not sent: a \"{}\" item for \"{}\" (no online service in the browser)", kind, target);
}

int ServiceLink::Pending(std::string_view) const { return 0; }

void ServiceLink::Post(std::function<void()> job) { PostToMainThread(std::move(job)); }

ServiceReply ServiceLink::Call(const std::string&, const std::string& path, const std::string&, int64_t,
                               const std::vector<std::string>&) {
  ServiceReply reply;
  reply.error = path + ": no online service in the browser";
  return reply;
}

}  // namespace eng
