// The fixed layering of the workspace's packages, and the lookups on it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ordel {

struct LayerRow {
  // The package name without PACKAGE_PREFIX.
  std::string_view short_name;
  std::uint8_t layer;
};

// Lower layers are more basic; a package may depend on its own layer and
// the layers below.
inline constexpr auto LAYERS = std::to_array<LayerRow>({
    {"time", 0},
    {"audio-io", 0},
    {"midi", 0},
    {"video", 0},
    {"dsp", 1},
    {"clap-host", 1},
    {"vst3-host", 1},
    {"au-host", 1},
    {"model", 2},
    {"mix", 3},
    {"engine", 4},
    {"playback", 4},
    {"automation", 5},
    {"ui-egui", 6},
});

inline constexpr std::string_view PACKAGE_PREFIX = "velmora-";

// Full package names outside the layering: no row needed, not examined.
inline constexpr auto EXEMPT_PACKAGES =
    std::to_array<std::string_view>({"ordel", "velmora", "velmora-cli", "velmora-web"});

// Short names of packages that may depend on no workspace package at all.
inline constexpr auto STANDALONE =
    std::to_array<std::string_view>({"time", "audio-io", "midi", "video", "dsp"});

// Outside user-interface libraries, by their full names.
inline constexpr auto UI_CRATES = std::to_array<std::string_view>(
    {"egui", "eframe", "egui-wgpu", "egui_glow", "egui_kittest", "winit", "rfd"});

// Only packages of this layer or above may depend on a UI crate.
inline constexpr std::uint8_t UI_LAYER = 6;

// The name with every leading PACKAGE_PREFIX removed.
std::string_view package_short_name(std::string_view name);

// The name after exactly one PACKAGE_PREFIX; nothing for a name without it
// (which is no dependency on a workspace package).
std::optional<std::string_view> dependency_short_name(std::string_view name);

// The layer of the row with exactly this short name.
std::optional<std::uint8_t> layer_of(std::string_view short_name);

bool is_exempt(std::string_view name);
bool is_standalone(std::string_view short_name);
bool is_ui_crate(std::string_view name);

} // namespace ordel
