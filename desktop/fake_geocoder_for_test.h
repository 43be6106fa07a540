// A stand-in for the geocoding service on loopback, for the tests that run the program: it
// answers every request with one result, so a request that should not have been made succeeds
// (and writes its coordinates) rather than failing unnoticed, and it records each request.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace mirvale::desktop::test {

// What the stand-in saw of one request.
struct GeocoderRequest {
  std::string path;    // "/search"
  std::string format;  // the query's format=, q= and limit= values
  std::string q;       // "CITY UF"
  std::string limit;
  std::string userAgent;  // the User-Agent header

  bool operator==(const GeocoderRequest&) const = default;
  friend void PrintTo(const GeocoderRequest& r, std::ostream* os) {
    *os << r.path << "?format=" << r.format << "&q=" << r.q << "&limit=" << r.limit
        << " (User-Agent: " << r.userAgent << ")";
  }
};

class FakeGeocoder {
 public:
  // The one result's coordinates, as the service writes them.
  explicit FakeGeocoder(std::string lat = "-23.5", std::string lon = "-46.6")
      : answer_(R"([{"lat":")" + std::move(lat) + R"(","lon":")" + std::move(lon) + R"("}])") {
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mu_);
        requests_.push_back({req.path, req.get_param_value("format"), req.get_param_value("q"),
                             req.get_param_value("limit"), req.get_header_value("User-Agent")});
      }
      std::this_thread::sleep_for(delay.load());
      res.set_content(answer_, "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~FakeGeocoder() {
    server_.stop();
    thread_.join();
  }
  FakeGeocoder(const FakeGeocoder&) = delete;
  FakeGeocoder& operator=(const FakeGeocoder&) = delete;

  // The search endpoint, for MIRVALE_NOMINATIM_URL.
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/search"; }

  std::vector<GeocoderRequest> requests() {
    std::lock_guard lock(mu_);
    return requests_;
  }
  // The q= value of each request, in order.
  std::vector<std::string> queries() {
    std::vector<std::string> qs;
    for (const GeocoderRequest& r : requests()) qs.push_back(r.q);
    return qs;
  }

  // How long each answer waits before it is sent; settable while requests arrive.
  std::atomic<std::chrono::milliseconds> delay{std::chrono::milliseconds(0)};

 private:
  const std::string answer_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::vector<GeocoderRequest> requests_;
};

}  // namespace mirvale::desktop::test
