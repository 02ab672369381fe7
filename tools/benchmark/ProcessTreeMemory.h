// The memory a program and every process it started hold together, as the system counts each
// page once: the sum of their proportional set sizes (a page shared by n processes counts 1/n
// in each). Sampled on a thread of its own while the program runs; the largest sum is kept.
// Linux only: it reads /proc.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace veldmark::benchmark {

// The process and its descendants now.
inline std::vector<pid_t> ProcessTree(pid_t root) {
    std::multimap<pid_t, pid_t> children;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const auto close = line.rfind(')');
        if (close == std::string::npos || close + 4 >= line.size()) {
            continue;
        }
        const pid_t parent = std::atoi(line.c_str() + line.find(' ', close + 3) + 1);
        children.emplace(parent, std::atoi(name.c_str()));
    }
    std::vector<pid_t> tree{root};
    for (std::size_t next = 0; next < tree.size(); ++next) {
        const auto [first, last] = children.equal_range(tree[next]);
        for (auto child = first; child != last; ++child) {
            tree.push_back(child->second);
        }
    }
    return tree;
}

// Its proportional set size in KiB; 0 once it has gone.
inline long PssKiB(pid_t process) {
    std::ifstream rollup("/proc/" + std::to_string(process) + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);) {
        if (line.rfind("Pss:", 0) == 0) {
            return std::atol(line.c_str() + 4);
        }
    }
    return 0;
}

class TreeMemorySampler {
  public:
    explicit TreeMemorySampler(pid_t root)
        : thread_([this, root] {
              while (!done_) {
                  long sum = 0;
                  const std::vector<pid_t> tree = ProcessTree(root);
                  for (const pid_t process : tree) {
                      sum += PssKiB(process);
                  }
                  peakKiB_ = std::max(peakKiB_.load(), sum);
                  processes_ = std::max(processes_.load(), tree.size());
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          }) {}
    ~TreeMemorySampler() { Stop(); }
    TreeMemorySampler(const TreeMemorySampler&) = delete;
    TreeMemorySampler& operator=(const TreeMemorySampler&) = delete;

    void Stop() {
        done_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    long peakMiB() const { return peakKiB_ / 1024; }
    std::size_t mostProcesses() const { return processes_; }

  private:
    std::atomic<bool> done_{false};
    std::atomic<long> peakKiB_{0};
    std::atomic<std::size_t> processes_{0};
    std::thread thread_;
};

}  // namespace veldmark::benchmark
