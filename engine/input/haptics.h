#pragma once
// Vibration: a short buzz of the device, through whatever the platform offers.
// Without a vibrator (desktop, headless) a request does nothing but count.

#include <functional>

namespace engine {

/// Asks the device to vibrate for milliseconds; returns at once.
void vibrate(int milliseconds);
/// Installs the platform's vibrator (replacing any earlier one); empty removes it.
void setVibrator(std::function<void(int milliseconds)> vibrator);
/// Vibration requests since start-up, for tests and diagnostics.
int vibrationRequests();

}  // namespace engine
