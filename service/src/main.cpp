// tavrin-service: serves the game's online features until it is stopped (SIGINT or SIGTERM).
//
//   tavrin-service --config service.json [--port N]
#include <pthread.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "game_service.h"

int main(int argc, char** argv) {
  std::string configFile;
  int port = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--config" && i + 1 < argc)
      configFile = argv[++i];
    else if (a == "--port" && i + 1 < argc)
      port = std::atoi(argv[++i]);
    else if (a == "--help") {
      std::printf("usage: tavrin-service --config FILE [--port N]\n");
      return 0;
    } else {
      std::fprintf(stderr, "tavrin-service: unknown argument '%s' (see --help)\n", a.c_str());
      return 2;
    }
  }
  if (configFile.empty()) {
    std::fprintf(stderr, "tavrin-service: --config FILE is required\n");
    return 2;
  }
  // The stop signals are taken by one waiting thread, never by a handler inside the server.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  try {
    tsv::ServiceConfig config = tsv::LoadServiceConfig(configFile);
    if (port >= 0) config.port = port;
    auto storage = tsv::OpenStorage(config.database, config.databaseConnections);
    tsv::GameService service(config, std::move(storage));
    const int bound = service.Bind();
    if (bound < 0) {
      std::fprintf(stderr, "tavrin-service: cannot listen on %s:%d\n", config.listen.c_str(), config.port);
      return 1;
    }
    std::thread stopper([&] {
      int sig = 0;
      sigwait(&stopSignals, &sig);
      service.Stop();
    });
    // Announced only once connections are accepted: scripts and tests start clients on this line.
    std::atomic<bool> served{false};
    std::thread serving([&] {
      service.Serve();
      served = true;
    });
    while (!service.IsRunning() && !served) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::printf("tavrin-service: listening on http://%s:%d\n", config.listen.c_str(), bound);
    std::fflush(stdout);
    serving.join();
    // The server may also end without a signal (a failed listen): wake the stopper to let it go.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tavrin-service: %s\n", e.what());
    return 1;
  }
  return 0;
}
