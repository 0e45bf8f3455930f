// assets_bench: how long resolving and expanding each embedded asset takes,
// nothing cached between runs. Goal: all nine together in under 2 ms.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/asset_response.hpp"
#include "core/embedded_assets.hpp"
#include "core/request_resolution.hpp"
#include "core/settings.hpp"

using namespace pemtrix;
using Clock = std::chrono::steady_clock;

namespace {

// Each measurement repeats its work 300 times, so the median is sample 150 of the sorted list.
constexpr int kRuns = 300;

struct Timing {
  double median_us;
  double min_us;
};

// Times each of the kRuns calls on the steady clock in microseconds, sorts the samples, and
// returns the middle one as the median and the first as the fastest run.
template <typename Work>
Timing measure(Work work) {
  std::vector<double> samples;
  samples.reserve(kRuns);
  for (int i = 0; i < kRuns; ++i) {
    const auto start = Clock::now();
    work();
    samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::sort(samples.begin(), samples.end());
  return {samples[samples.size() / 2], samples.front()};
}

// Resolve the address and expand what it finds; returns the size so the
// work cannot be optimised away.
std::size_t resolve_and_expand(const std::string& address) {
  const ResolvedRequest request =
      resolve_request(embedded_asset_set(), address, settings::kHostAssetOrigin);
  return expand_asset(*request.asset).size();
}

}  // namespace

int main() {
  const AssetSet& set = embedded_asset_set();
  std::vector<std::string> addresses;
  // One address per entry, the asset origin followed by the entry's key, so address i and
  // set.entries[i] stay paired for the table rows below.
  for (const AssetEntry& entry : set.entries) {
    addresses.push_back(std::string(settings::kHostAssetOrigin) + std::string(entry.key));
  }

  // Every returned size is added into this volatile, so the compiler must keep each resolve and
  // expand call.
  volatile std::size_t sink = 0;
  std::printf("%-32s %10s %10s %12s\n", "asset", "median us", "min us", "bytes");
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    // The lambda holds i by reference; that works because measure runs it to completion before i
    // moves on.
    const Timing t = measure([&] { sink = sink + resolve_and_expand(addresses[i]); });
    std::printf("%-32s %10.1f %10.1f %12zu\n", std::string(set.entries[i].key).c_str(), t.median_us,
                t.min_us, set.entries[i].expanded_size);
  }
  // One run here resolves and expands every address in turn; its median is what the goal below is
  // compared against.
  const Timing all = measure([&] {
    for (const std::string& address : addresses) sink = sink + resolve_and_expand(address);
  });
  std::printf("%-32s %10.1f %10.1f\n", "all nine", all.median_us, all.min_us);

  // The full answer for the page document: expansion, media type and policy.
  const SecuritySettings security = host_config().security;
  const Timing page = measure([&] {
    sink = sink + respond_to_asset_request(set, security, addresses.front()).body.size();
  });
  const Timing document = measure([&] {
    // The bare "/" names no file of its own, so this request takes the page-document path through
    // extend_policy and serialise_policy.
    sink = sink +
           respond_to_asset_request(set, security, std::string(settings::kHostAssetOrigin) + "/")
               .body.size();
  });
  std::printf("%-32s %10.1f %10.1f\n", "full response /app.css", page.median_us, page.min_us);
  std::printf("%-32s %10.1f %10.1f\n", "full response / (with policy)", document.median_us,
              document.min_us);
  constexpr double kGoalUs = 2000;
  if (all.median_us <= kGoalUs) {
    std::printf("goal: all nine under %.0f us: met\n", kGoalUs);
  } else {
    // Worked example: a median of 2500 us prints "missed by 25.0%", since 2500 / 2000 - 1 = 0.25.
    std::printf("goal: all nine under %.0f us: missed by %.1f%%\n", kGoalUs, (all.median_us / kGoalUs - 1) * 100);
  }
  return 0;
}
