/*
 * Couples a producing thread to a consuming one through a bounded queue of byte blocks, while used
 * blocks travel back for reuse. pipeInBlocks starts the producer, drains the queue on the calling
 * thread and joins before it returns or throws. Both directions share one mutex and one condition
 * variable. The producer announces its end through finish and the consumer gives up through close;
 * each wakes the side that may be waiting.
 */
#include "editor/io/export/BlockPipe.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace ridgemere {

namespace {

// Stops the producer once the consumer has given up.
struct PipeClosed : std::runtime_error {
    PipeClosed() : std::runtime_error("the writing side stopped") {}
};

class Pipe {
  public:
    explicit Pipe(std::size_t maxBlocks) : maxBlocks_(maxBlocks) {}

    // Producer side: waits for room; throws PipeClosed once the consumer stopped.
    void push(std::vector<char> block) {
        std::unique_lock lock(mutex_);
        // Testing closed_ as well lets a producer that waits on a full queue wake up when the
        // consumer fails; otherwise the join would hang.
        changed_.wait(lock, [&] { return closed_ || full_.size() < maxBlocks_; });
        if (closed_) {
            throw PipeClosed();
        }
        full_.push_back(std::move(block));
        changed_.notify_all();
    }

    // A used buffer back for reuse, or a fresh one.
    std::vector<char> emptyBlock() {
        std::lock_guard lock(mutex_);
        if (empty_.empty()) {
            return {};
        }
        // The buffer was cleared in pop but keeps its capacity, so the caller's reserve need not
        // allocate again.
        std::vector<char> block = std::move(empty_.back());
        empty_.pop_back();
        return block;
    }

    // Has to run however the producer ends, since pop waits on an empty queue until producerDone_
    // is set. A null error means a normal end.
    void finish(std::exception_ptr error) {
        std::lock_guard lock(mutex_);
        producerDone_ = true;
        producerError_ = std::move(error);
        changed_.notify_all();
    }

    // Consumer side: the next block, or false at the end of the bytes.
    bool pop(std::vector<char>& block) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !full_.empty() || producerDone_; });
        if (producerError_) {
            return false;  // the bytes are incomplete: no point writing more of them
        }
        // The block passed in is the one the sink has just consumed. On the first call it has no
        // capacity and is left out.
        if (block.capacity() > 0) {
            block.clear();
            empty_.push_back(std::move(block));
        }
        if (full_.empty()) {
            return false;
        }
        block = std::move(full_.front());
        full_.pop_front();
        changed_.notify_all();
        return true;
    }

    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }

    std::exception_ptr producerError() {
        std::lock_guard lock(mutex_);
        return producerError_;
    }

  private:
    // At least 1, or push would never find room.
    const std::size_t maxBlocks_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<char>> full_;
    std::vector<std::vector<char>> empty_;
    bool producerDone_ = false;
    bool closed_ = false;
    std::exception_ptr producerError_;
};

}  // namespace

void pipeInBlocks(const FileWriter::Producer& produce, const FileWriter::Sink& sink,
                  std::size_t blockBytes, std::size_t maxBlocks) {
    Pipe pipe(maxBlocks);
    std::thread producer([&] {
        std::exception_ptr error;
        try {
            std::vector<char> block = pipe.emptyBlock();
            block.reserve(blockBytes);
            produce([&](const char* data, std::size_t size) {
                while (size > 0) {
                    // Fills the block up to its limit and no further: with 65536-byte blocks,
                    // 65000 bytes present and 1000 arriving, 536 complete the block and 464 start
                    // the next.
                    const std::size_t n = std::min(size, blockBytes - block.size());
                    block.insert(block.end(), data, data + n);
                    data += n;
                    size -= n;
                    if (block.size() == blockBytes) {
                        pipe.push(std::move(block));
                        block = pipe.emptyBlock();
                        block.reserve(blockBytes);
                    }
                }
            });
            if (!block.empty()) {
                pipe.push(std::move(block));
            }
        } catch (const PipeClosed&) {
            // The consumer's own error is the one to report.
        } catch (...) {
            error = std::current_exception();
        }
        pipe.finish(error);
    });
    std::exception_ptr consumerError;
    try {
        std::vector<char> block;
        while (pipe.pop(block)) {
            sink(block.data(), block.size());
        }
    } catch (...) {
        // Kept until after the join: leaving the scope with the thread still joinable would end
        // the program.
        consumerError = std::current_exception();
        pipe.close();
    }
    producer.join();
    if (consumerError) {
        std::rethrow_exception(consumerError);
    }
    if (const std::exception_ptr error = pipe.producerError()) {
        std::rethrow_exception(error);
    }
}

}  // namespace ridgemere
