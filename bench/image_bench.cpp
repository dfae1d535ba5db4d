// What a hostile icon costs: refusing a PNG that declares 20000 x 20000
// pixels, against decoding the real 256 x 256 icon in the same run. The
// refusal must cost a small fraction of one icon (vsIcon256 well below 1).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/image/image.h"

namespace {

using namespace engine;

std::string icon256() {
    Texture t{256, 256, std::vector<Color>(256 * 256), {}};
    for (std::size_t i = 0; i < t.pixels.size(); ++i)
        t.pixels[i] = {static_cast<float>(i % 256) / 255.0f, static_cast<float>(i / 256) / 255.0f, 0.5f, 1.0f};
    std::string error;
    return encodePng(t, error);
}

std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t c = 0xffffffffu;
    for (const char ch : bytes) {
        c ^= static_cast<unsigned char>(ch);
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return c ^ 0xffffffffu;
}

std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string chunk(const std::string& typeAndData) {
    return be32(static_cast<std::uint32_t>(typeAndData.size() - 4)) + typeAndData + be32(crc32(typeAndData));
}

// A PNG declaring a huge image with a token of data, as an attacker would send it.
std::string hugeHeader() {
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           chunk("IHDR" + be32(20000) + be32(20000) + std::string("\x08\x06\x00\x00\x00", 5)) +
           chunk(std::string("IDAT\x78\x9c\x03\x00\x00\x00\x00\x01", 12)) + chunk("IEND");
}

void BM_RefuseHugePngAgainstIcon(benchmark::State& state) {
    const std::string icon = icon256();
    const std::string huge = hugeHeader();
    std::string error;
    constexpr int kReference = 30;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kReference; ++i) benchmark::DoNotOptimize(decodePng(icon, error));
    const double perIcon = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kReference;
    double refused = 0;
    const auto refusing = std::chrono::steady_clock::now();
    for (auto _ : state) {
        auto texture = decodePng(huge, error);
        refused += texture == nullptr;
        benchmark::DoNotOptimize(texture);
    }
    const double perRefusal =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - refusing).count() / static_cast<double>(state.iterations());
    state.counters["refused"] = refused / static_cast<double>(state.iterations());
    state.counters["vsIcon256"] = perRefusal / perIcon;
}
BENCHMARK(BM_RefuseHugePngAgainstIcon)->Unit(benchmark::kMicrosecond);

}  // namespace
