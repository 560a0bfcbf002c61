#pragma once

// The track builder's checks of a layout before anything is written: radii, the straight before
// the line, slopes and banking, the road folding or running into itself, respawn spots.

#include <string>
#include <vector>

#include "track_builder/layout.h"

namespace track {

// --- Checks -------------------------------------------------------------------------------

// What is wrong with a layout: the first place of each kind of fault, and how often it occurs.
class Problems {
 public:
  void Add(const std::string& kind, const std::string& message) {
    if (counts_[kind]++ == 0) order_.push_back({kind, message});
  }
  bool empty() const { return order_.empty(); }
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const auto& [kind, message] : order_) {
      const int more = counts_.at(kind) - 1;
      out.push_back(message + (more > 0 ? " (and " + std::to_string(more) + " more like it)" : ""));
    }
    return out;
  }

 private:
  std::vector<std::pair<std::string, std::string>> order_;
  std::map<std::string, int> counts_;
};

Problems CheckLayout(const Layout& layout);

}  // namespace track
