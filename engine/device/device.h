#pragma once
// What the game may know about the device and the application: identifiers,
// model, operating system, language, and the local date and time with its
// text form in the user's regional setting. HostDevice reads the machine;
// FakeDevice is set by hand, for tests.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/scene/world.h"

namespace engine {

/// A local wall-clock date and time to the whole second, without a zone.
struct LocalDateTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    /// Seconds since 0001-01-01 00:00:00 on the proleptic Gregorian calendar.
    std::int64_t toSeconds() const;
    static LocalDateTime fromSeconds(std::int64_t seconds);
    bool operator==(const LocalDateTime&) const = default;
};

/// "yyyy-MM-dd" of the date.
std::string formatIsoDate(const LocalDateTime& t);
/// Writes t with a pattern of yyyy, MM, M, dd, d, HH, H, hh, h, mm, ss and tt
/// (AM/PM); other characters stand for themselves.
std::string formatDateTime(const LocalDateTime& t, const std::string& pattern);
/// Reads text written with pattern; nothing when it does not fit or names no real date.
std::optional<LocalDateTime> parseDateTime(const std::string& text, const std::string& pattern);
/// The general date-and-time pattern of a POSIX locale name ("en_US.UTF-8", "de_DE", "C").
std::string dateTimePatternFor(const std::string& locale);
/// The system language's name for a POSIX locale name ("de_DE.UTF-8" -> "German"; else "Unknown").
std::string languageNameFor(const std::string& locale);

class Device : public System {
public:
    virtual std::string packageId() const = 0;
    virtual std::string productName() const = 0;
    /// Stable across runs on one machine; not the raw machine identifier.
    virtual std::string deviceId() const = 0;
    virtual std::string model() const = 0;
    virtual std::string operatingSystem() const = 0;
    virtual std::string systemLanguage() const = 0;
    virtual LocalDateTime now() const = 0;
    /// The general date-and-time pattern of the current regional setting.
    virtual std::string dateTimePattern() const = 0;

    /// now() and friends as text in the current regional setting.
    std::string formatLocal(const LocalDateTime& t) const { return formatDateTime(t, dateTimePattern()); }
    std::optional<LocalDateTime> parseLocal(const std::string& text) const { return parseDateTime(text, dateTimePattern()); }
};

/// The machine the game runs on; the identity comes from the settings.
class HostDevice : public Device {
public:
    HostDevice(std::string packageId, std::string productName);
    std::string packageId() const override { return m_packageId; }
    std::string productName() const override { return m_productName; }
    std::string deviceId() const override;
    std::string model() const override;
    std::string operatingSystem() const override;
    std::string systemLanguage() const override;
    LocalDateTime now() const override;
    std::string dateTimePattern() const override;

private:
    std::string m_packageId;
    std::string m_productName;
};

/// Every answer is a field; the clock stands still unless moved.
class FakeDevice : public Device {
public:
    std::string package = "com.example.game";
    std::string product = "Game";
    std::string id = "test-device";
    std::string modelName = "Test Model";
    std::string os = "Test OS 1.0";
    std::string language = "English";
    LocalDateTime clock{2026, 1, 15, 12, 0, 0};
    std::string pattern = "M/d/yyyy h:mm:ss tt";

    std::string packageId() const override { return package; }
    std::string productName() const override { return product; }
    std::string deviceId() const override { return id; }
    std::string model() const override { return modelName; }
    std::string operatingSystem() const override { return os; }
    std::string systemLanguage() const override { return language; }
    LocalDateTime now() const override { return clock; }
    std::string dateTimePattern() const override { return pattern; }
    /// Moves the clock by seconds (negative: back).
    void advance(std::int64_t seconds) { clock = LocalDateTime::fromSeconds(clock.toSeconds() + seconds); }
};

/// The world's device; a HostDevice with the "packageId" and "productName"
/// settings on first use unless one was installed. Owned by the world.
Device& device(World& world);

}  // namespace engine
