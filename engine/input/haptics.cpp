/*
 * Keeps one process-wide vibrator callback and a request counter; vibrate() counts first, so
 * requests that cannot buzz are counted too.
 */
#include "engine/input/haptics.h"

#include <utility>

namespace engine {

namespace {

std::function<void(int)>& vibrator() {
    static std::function<void(int)> v;
    return v;
}

int g_requests = 0;

}  // namespace

void vibrate(int milliseconds) {
    ++g_requests;
    if (milliseconds > 0 && vibrator()) vibrator()(milliseconds);
}

void setVibrator(std::function<void(int)> v) { vibrator() = std::move(v); }

int vibrationRequests() { return g_requests; }

}  // namespace engine
