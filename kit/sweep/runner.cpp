#include "kit/sweep/runner.h"

#include <malloc.h>
#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <sstream>
#include <system_error>
#include <thread>

#include "model/messages.h"

namespace orvalen::kit {
namespace {

std::string withoutLineEnd(std::string_view message) {
  return std::string(message.substr(0, message.size() - (message.ends_with('\n') ? 1 : 0)));
}

// A run a second Ctrl-C abandons unwinds from its stage observer: the core
// has no other way in, and every run frees its own placement.
struct RunAbandoned {};

class SweepRunner {
 public:
  SweepRunner(const SweepJob& job, SweepControl& control)
      : job_(job), control_(control), rows_(job.seeds.size()) {}

  SweepResult run() {
    const std::size_t threads = std::min<std::size_t>(job_.jobs, job_.seeds.size());
    std::exception_ptr failure;
    if (control_.progress) {
      // The line stands there from the start, before any run can finish.
      control_.progress(SweepProgress{0, job_.seeds.size(), 0, std::nullopt, 0});
    }
    {
      std::vector<std::jthread> pool;
      pool.reserve(threads);
      for (std::size_t t = 0; t < threads; ++t) {
        try {
          std::unique_lock lock(mutex_);
          ++working_;
          lock.unlock();
          pool.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
          std::lock_guard lock(mutex_);
          --working_;
          if (pool.empty()) {
            throw;
          }
          break;  // fewer threads than asked for still finish every run
        }
      }
      try {
        watch();
      } catch (...) {
        // The workers start no new run; the pool waits for the running ones.
        stopped_.store(true);
        failure = std::current_exception();
      }
    }
    if (failure) {
      std::rethrow_exception(failure);
    }
    SweepResult result;
    for (std::optional<SweepRow>& row : rows_) {
      if (row) {
        result.rows.push_back(std::move(*row));
      }
    }
    result.best = std::move(best_);
    result.error =
        outOfStorage_.load() ? withoutLineEnd(messages::kOutOfMemory) : std::move(error_);
    result.interrupted = result.error.empty() && result.rows.size() < job_.seeds.size();
    return result;
  }

 private:
  // Tells the caller of each run that finished and each Ctrl-C, on its own
  // thread, until every worker is done. A signal cannot wake a condition
  // variable, so the wait also looks at the counter now and then.
  void watch() {
    std::unique_lock lock(mutex_);
    std::size_t toldFinished = 0;
    int toldInterrupts = 0;
    for (;;) {
      const int interrupts = control_.interrupts.load();
      if (control_.progress && (finished_ != toldFinished || interrupts != toldInterrupts)) {
        SweepProgress progress{finished_, job_.seeds.size(), interrupts, std::nullopt, 0};
        if (best_) {
          progress.bestCost = best_->cost;
          progress.bestSeed = best_->seed;
        }
        toldFinished = finished_;
        toldInterrupts = interrupts;
        lock.unlock();
        control_.progress(progress);
        lock.lock();
        continue;
      }
      if (working_ == 0) {
        return;
      }
      changed_.wait_for(lock, std::chrono::milliseconds(100));
    }
  }

  void work() {
    while (control_.interrupts.load() == 0 && !stopped_.load()) {
      const std::size_t index = next_.fetch_add(1);
      if (index >= job_.seeds.size()) {
        break;
      }
      try {
        runSeed(index);
      } catch (const RunAbandoned&) {
        break;
      } catch (const std::bad_alloc&) {
        // The run itself turns a failed allocation into its failure; this one
        // came from keeping its result, and nothing here may allocate.
        outOfStorage_.store(true);
        stopped_.store(true);
        break;
      } catch (const std::exception& e) {
        stop("seed " + std::to_string(job_.seeds[index]) + ": " + e.what());
        break;
      }
    }
    std::lock_guard lock(mutex_);
    --working_;
    changed_.notify_all();
  }

  WallClockReading readClock() {
    std::lock_guard lock(mutex_);
    return job_.wallClock();
  }

  void runSeed(std::size_t index) {
    const std::uint32_t seed = job_.seeds[index];
    std::int64_t accepted = 0;
    RunOptions options;
    options.recordStages = job_.recordStages;
    options.observer = [&](const StageRecord& stage) {
      accepted += stage.accepted;
      if (control_.stageEnded) {
        control_.stageEnded(seed, stage);
      }
      if (control_.interrupts.load() >= 2) {
        throw RunAbandoned{};
      }
    };
    const WallClockReading start = readClock();
    RunResult result;
    if (job_.loadFailure) {
      result.outcome = RunOutcome::kFailed;
      result.failure = job_.loadFailure;
    } else {
      result = runPlacement(*job_.netlist, job_.parameters, seed, options);
    }
    const WallClockReading end = readClock();
    // What `orvalen-kit run --seed S` writes: the same function, the same
    // text. Only a report that may be the best is kept: a report takes
    // about as much memory as the placement it lists.
    const bool mayBeBest =
        result.outcome == RunOutcome::kFinished && mayBeTheBest(result.bestCost, seed);
    std::ostringstream report, err;
    std::ostream unkept(nullptr);
    const int status = writeRunResult(result, job_.path, mayBeBest ? report : unkept, err);
    if (status == 0) {
      report << runningTimeLine(start, end);
    }
    SweepRow row;
    row.seed = seed;
    row.status = status & 0xFF;
    if (result.outcome == RunOutcome::kFinished) {
      row.cost = result.bestCost;
    }
    row.moves = result.moveCount;
    row.accepted = accepted;
    row.milliseconds =
        (end.seconds - start.seconds) * 1000 + (end.milliseconds - start.milliseconds);
    row.message = withoutLineEnd(err.str());
    // As run --trace: a run that failed leaves no trace.
    if (job_.keepStages && status == 0) {
      if (auto refused = job_.keepStages(seed, result.stages)) {
        stop(std::move(*refused));
        return;
      }
    }
    keep(index, std::move(row), std::move(result.bestRows), report.str());
  }

  bool mayBeTheBest(std::int64_t cost, std::uint32_t seed) {
    std::lock_guard lock(mutex_);
    return isBetter(cost, seed);
  }

  // Lower than the best so far, or as low with a lower seed.
  bool isBetter(std::int64_t cost, std::uint32_t seed) const {
    return !best_ || cost < best_->cost || (cost == best_->cost && seed < best_->seed);
  }

  void keep(std::size_t index, SweepRow row, std::vector<std::vector<std::int32_t>> placement,
            std::string report) {
    {
      std::lock_guard lock(mutex_);
      // Another run may have become the best since this one's report was
      // left unwritten, but never by a cost this one beats.
      if (row.cost && isBetter(*row.cost, row.seed)) {
        best_ = BestRun{row.seed, std::move(placement), *row.cost, std::move(report)};
      }
      rows_[index] = row;
      ++finished_;
      changed_.notify_all();
    }
    if (control_.runFinished) {
      control_.runFinished(row);
    }
  }

  void stop(std::string why) {
    std::lock_guard lock(mutex_);
    if (error_.empty()) {
      error_ = std::move(why);
    }
    stopped_.store(true);
    changed_.notify_all();
  }

  const SweepJob& job_;
  SweepControl& control_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stopped_{false};
  std::atomic<bool> outOfStorage_{false};
  std::mutex mutex_;  // guards what follows, and the wall clock
  std::condition_variable changed_;
  std::vector<std::optional<SweepRow>> rows_;  // by the position of the seed
  std::size_t finished_ = 0;
  std::size_t working_ = 0;
  std::optional<BestRun> best_;
  std::string error_;
};

}  // namespace

SweepResult runSweep(const SweepJob& job, SweepControl& control) {
  return SweepRunner(job, control).run();
}

void keepLargeBlocksApart() {
  ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

unsigned availableCores() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&cores));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace orvalen::kit
