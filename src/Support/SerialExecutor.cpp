/*
 * A worker thread takes tasks from the channel one at a time; closing the channel lets its loop
 * end.
 */
#include "Support/SerialExecutor.hpp"

namespace brevanto {

SerialExecutor::SerialExecutor()
    : thread_([this] {
          while (auto task = tasks_.receive()) (*task)();
      }) {}

SerialExecutor::~SerialExecutor() {
    tasks_.close();
    if (thread_.joinable()) thread_.join();
}

void SerialExecutor::post(std::function<void()> task) { tasks_.send(std::move(task)); }

}  // namespace brevanto
