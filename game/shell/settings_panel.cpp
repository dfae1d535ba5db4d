/*
 * Reads the stored player settings into sliders and state buttons, writes changes back, and fits
 * the rows to the screen. A slider turns a pointer position into a snapped value and fires
 * onChanged; SettingsChanged then gathers the slider values, saves them and applies the volumes.
 * State buttons go through step, which loads, changes, saves and redisplays the settings. The
 * store is the shared state between these paths, so a change must be saved before code that reads
 * it back, such as layOut with the text size. layOut also owns the scroll position's limits, which
 * scroll and Open rely on.
 */
#include "game/shell/settings_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "engine/audio/audio.h"
#include "engine/locale/strings.h"
#include "engine/prefs/prefs.h"
#include "game/audio/audio.h"
#include "game/base/player_settings.h"
#include "game/shell/services.h"
#include "game/shell/text_size.h"
#include "kit/controls/control_art.h"

namespace game {

using namespace engine;

// The display names stand in the same order as the Display enumerators, so a new mode needs its
// name at the matching place.
void SettingsSlider::bind(ClassBuilder<SettingsSlider>& b) {
    b.field("minValue", &SettingsSlider::minValue)
        .field("maxValue", &SettingsSlider::maxValue)
        .field("step", &SettingsSlider::step)
        .field("value", &SettingsSlider::value)
        .field("track", &SettingsSlider::track)
        .field("fill", &SettingsSlider::fill)
        .field("knob", &SettingsSlider::knob)
        .field("valueText", &SettingsSlider::valueText)
        .field("display", &SettingsSlider::display, {"Percent", "Times", "Plain"})
        .field("onChanged", &SettingsSlider::onChanged);
}

// Requires minValue <= maxValue, as std::clamp does. It leaves onChanged alone, so code can fill a
// slider from the store without triggering a save.
void SettingsSlider::setValue(float v) {
    // NaN would pass through the clamp unchanged and end up in the settings, so it becomes
    // minValue, as infinities do.
    if (!std::isfinite(v)) v = minValue;
    v = std::clamp(v, minValue, maxValue);
    // Rounding can land past the end: with a range of 0 to 1 and a step of 0.6, 1 rounds to two
    // steps, 1.2, and the min brings it back to 1.
    if (step > 0) v = std::min(maxValue, minValue + std::round((v - minValue) / step) * step);
    value = v;
    redraw();
}

// x is in the same screen coordinates as rectOf. On a track starting at 100 and 200 wide, x = 250
// gives 0.75 of the range; a finger beyond either end is clamped by setValue.
void SettingsSlider::follow(float x) {
    const Rect r = world().ui().rectOf(track ? *track.get() : object());
    // A track without width would make the division below meaningless, so the value stays as it
    // is.
    if (r.width <= 0) return;
    const float before = value;
    setValue(minValue + (x - r.x) / r.width * (maxValue - minValue));
    // Compared after snapping, so a drag that stays within one step does not fire the event again
    // and again.
    if (value != before) onChanged.invoke();
}

std::string SettingsSlider::valueLabel() const {
    const Strings& texts = strings(world());
    switch (display) {
        case Display::Percent: return texts.percent(std::lround(value * 100));
        case Display::Times: return texts.decimal(value, 1) + "\u00d7";
        case Display::Plain: return texts.decimal(value, 2);
    }
    // Reached when display holds a number outside the enumerators; the text is then empty.
    return {};
}

// Works on anchors, which are fractions of the parent, so fill and knob keep their place when the
// track is resized. An empty range counts as fraction 0 instead of dividing by zero.
void SettingsSlider::redraw() {
    const float span = maxValue - minValue;
    const float fraction = span > 0 ? (value - minValue) / span : 0;
    if (fill)
        if (UiRect* r = fill->component<UiRect>()) r->anchorMax.x = fraction;
    // Both horizontal anchors move together, so the knob keeps its width; the fill above moves its
    // right anchor alone and therefore stretches.
    if (knob)
        if (UiRect* r = knob->component<UiRect>()) r->anchorMin.x = r->anchorMax.x = fraction;
    if (Text* t = valueText.get()) t->text = valueLabel();
}

// firstLine is registered although it is running state; the drag distance, pitch and line counts
// are not, and hold their header defaults until layOut computes them.
void SettingsPanel::bind(ClassBuilder<SettingsPanel>& b) {
    b.field("panel", &SettingsPanel::panel)
        .field("card", &SettingsPanel::card)
        .field("rows", &SettingsPanel::rows)
        .field("zoomed", &SettingsPanel::zoomed)
        .field("moreAbove", &SettingsPanel::moreAbove)
        .field("moreBelow", &SettingsPanel::moreBelow)
        .field("rowSize", &SettingsPanel::rowSize)
        .field("rowGap", &SettingsPanel::rowGap)
        .field("padding", &SettingsPanel::padding)
        .field("header", &SettingsPanel::header)
        .field("footer", &SettingsPanel::footer)
        .field("margin", &SettingsPanel::margin)
        .field("coverPath", &SettingsPanel::coverPath)
        .field("firstLine", &SettingsPanel::firstLine)
        .field("musicVolume", &SettingsPanel::musicVolume)
        .field("effectsVolume", &SettingsPanel::effectsVolume)
        .field("lookSensitivity", &SettingsPanel::lookSensitivity)
        .field("joystickDeadZone", &SettingsPanel::joystickDeadZone)
        .field("joystickModeText", &SettingsPanel::joystickModeText)
        .field("vibrationText", &SettingsPanel::vibrationText)
        .field("resolutionText", &SettingsPanel::resolutionText)
        .field("crosshairStyleText", &SettingsPanel::crosshairStyleText)
        .field("crosshairColorText", &SettingsPanel::crosshairColorText)
        .field("crosshairColorSwatch", &SettingsPanel::crosshairColorSwatch)
        .field("aimFrictionText", &SettingsPanel::aimFrictionText)
        .field("languageText", &SettingsPanel::languageText)
        .field("leftHandedText", &SettingsPanel::leftHandedText)
        .field("textScaleText", &SettingsPanel::textScaleText)
        .field("reducedMotionText", &SettingsPanel::reducedMotionText)
        .operation("Open", &SettingsPanel::Open)
        .operation("Close", &SettingsPanel::Close)
        .operation("SettingsChanged", &SettingsPanel::SettingsChanged)
        .operation("ToggleJoystickMode", &SettingsPanel::ToggleJoystickMode)
        .operation("ToggleVibration", &SettingsPanel::ToggleVibration)
        .operation("CycleResolution", &SettingsPanel::CycleResolution)
        .operation("CycleCrosshairStyle", &SettingsPanel::CycleCrosshairStyle)
        .operation("CycleCrosshairColor", &SettingsPanel::CycleCrosshairColor)
        .operation("ToggleAimFriction", &SettingsPanel::ToggleAimFriction)
        .operation("CycleLanguage", &SettingsPanel::CycleLanguage)
        .operation("ToggleLeftHanded", &SettingsPanel::ToggleLeftHanded)
        .operation("CycleTextScale", &SettingsPanel::CycleTextScale)
        .operation("ToggleReducedMotion", &SettingsPanel::ToggleReducedMotion);
}

// The sliders are filled through setValue, which does not fire onChanged, so opening the panel
// does not write the settings back.
void SettingsPanel::Open() {
    clickSound(world());
    const PlayerSettings s = PlayerSettings::load(world().prefs());
    if (auto* c = musicVolume.get()) c->setValue(s.musicVolume);
    if (auto* c = effectsVolume.get()) c->setValue(s.effectsVolume);
    if (auto* c = lookSensitivity.get()) c->setValue(s.lookSensitivity);
    if (auto* c = joystickDeadZone.get()) c->setValue(s.joystickDeadZone);
    showToggles(s);
    firstLine = 0;
    if (panel) panel->setActive(true);
    // Laid out here rather than at the next update, so the return to the first line takes effect
    // at once.
    layOut();
}

// Lays out again on each update while the panel is showing, which picks up a changed screen size
// or text size without any notification.
void SettingsPanel::onUpdate() {
    if (!panel || !panel->activeInHierarchy()) return;
    // The axis moves up to 600 canvas units a second at full deflection. Unscaled time keeps it
    // working while the game's time is stopped; the minus makes a positive axis go back up the
    // list.
    if (world().input().hasAxis("Scroll Text"))
        scroll(-world().input().axis("Scroll Text") * 600 * static_cast<float>(world().time().unscaledDeltaTime));
    layOut();
}

// The delta is in screen pixels and scroll wants canvas units, hence the division. The sign makes
// the rows follow the finger: dragging towards smaller y brings up later lines.
void SettingsPanel::onPointerDrag(const PointerEvent& e) {
    const float scale = world().ui().scaleOf(object());
    if (scale > 0 && std::isfinite(e.delta.y)) scroll(-e.delta.y / scale);
}

// Turns a continuous distance into whole lines and carries the rest over. With a pitch of 100, a
// drag of 60 advances one line and leaves -40, so the next line needs 90 more. firstLine may run
// out of range here; layOut clamps it.
void SettingsPanel::scroll(float units) {
    if (!std::isfinite(units)) return;
    m_dragged += units;
    // A line goes by once the finger has moved half of it.
    while (m_dragged >= m_pitch * 0.5f) {
        ++firstLine;
        m_dragged -= m_pitch;
    }
    while (m_dragged <= -m_pitch * 0.5f) {
        --firstLine;
        m_dragged += m_pitch;
    }
    layOut();
}

// Works in canvas units: picks the columns, then the visible lines, then sizes the card and places
// the rows. It can be called at any time; without a card rectangle or a positive scale it changes
// nothing.
void SettingsPanel::layOut() {
    SceneObject* cardObject = card.get();
    UiRect* cardRect = cardObject ? cardObject->component<UiRect>() : nullptr;
    const float scale = world().ui().scaleOf(object());
    if (!cardRect || !(scale > 0)) return;
    const float z = storedTextScale(world());
    const glm::vec2 screen = glm::vec2(world().screenSize()) / scale;
    const float rowWidth = rowSize.x * z;
    int columns = 3;
    // Row widths grow with the text size, but the gaps between columns and the padding do not.
    // With the default sizes three columns need 980 units at size 1 and 1430 at size 1.5, where
    // two need 964.
    const auto widthFor = [&](int c) { return static_cast<float>(c) * rowWidth + static_cast<float>(c - 1) * rowGap.x + 2 * padding; };
    while (columns > 1 && widthFor(columns) > screen.x - 2 * margin) --columns;
    const int count = static_cast<int>(rows.size());
    // Rounds up, so 15 rows in 2 columns make 8 lines. The floor of 1 keeps the ranges given to
    // std::clamp below valid when there are no rows.
    const int perColumn = std::max(1, (count + columns - 1) / columns);
    // At least a unit a line, whatever the scene says, so that a drag always ends.
    const float pitch = (rowSize.y + rowGap.y) * z;
    m_pitch = std::isfinite(pitch) ? std::max(pitch, 1.0f) : 100.0f;
    const float room = screen.y - 2 * margin - (header + footer) * z;
    // The last line needs no gap beneath it, so one gap is added to the room before dividing. At
    // size 1 on a screen 720 units high, room is 528 and (528 + 14) / 100 gives 5 lines.
    const float fitting = std::floor((room + rowGap.y * z) / m_pitch);
    // Limited as a float first, because converting an out-of-range float to int is undefined. At
    // least one line is shown, however small the screen.
    const int lines = std::isfinite(fitting) ? std::clamp(static_cast<int>(std::clamp(fitting, 1.0f, 1000.0f)), 1, perColumn) : perColumn;
    // A new text size can change the number of lines per column and so move the pressed row. This
    // finds the row holding the size label and shifts firstLine just enough to show it, once per
    // request; ordinary scrolling is then free to leave it.
    if (m_followTextSize) {
        m_followTextSize = false;
        const SceneObject* label = textScaleText ? &textScaleText->object() : nullptr;
        for (int k = 0; k < count; ++k)
            for (const SceneObject* o = label; o; o = o->parent())
                if (o == rows[static_cast<std::size_t>(k)].get()) firstLine = std::clamp(firstLine, k % perColumn - lines + 1, k % perColumn);
    }
    // Must follow every change to firstLine above, as the row search can yield a negative number.
    // lines never exceeds perColumn, so the upper limit is at least 0.
    firstLine = std::clamp(firstLine, 0, perColumn - lines);
    m_linesShown = lines;
    m_lineCount = perColumn;

    // Half the card's size, as the card is centred. Five lines at size 1 take 184 for header and
    // footer plus 500 less one gap of 14: 670 high, so half is 335.
    glm::vec2 half{widthFor(columns) * 0.5f, ((header + footer) * z + static_cast<float>(lines) * m_pitch - rowGap.y * z) * 0.5f};
    // Over a panel the card is at least as large, shadow and all, so that none of it shows round the edges.
    if (const SceneObject* below = coverPath.empty() ? nullptr : world().findPath(coverPath); below && below->activeInHierarchy()) {
        // This rectangle is in pixels and is divided by the scale below; the shadow's width is
        // added on each side. The card still stops at the screen margin, even if the covered panel
        // is larger.
        const Rect r = world().ui().rectOf(*below);
        const auto* art = cardObject->component<kit::ControlArt>();
        const float rim = art ? art->shadow : 0;
        half = glm::max(half, glm::min(glm::vec2(r.width, r.height) / (2 * scale) + rim, screen * 0.5f - margin));
    }
    // layOut runs on each update while the panel is open, so the art is redrawn just when the size
    // really differs.
    if (cardRect->offsetMax - cardRect->offsetMin != half * 2.0f) {
        cardRect->anchorMin = cardRect->anchorMax = {0.5f, 0.5f};
        cardRect->offsetMin = -half;
        cardRect->offsetMax = half;
        if (auto* art = cardObject->component<kit::ControlArt>()) art->redraw();
    }
    // The columns stand in the middle of a card made wider to cover a panel.
    const float left = half.x - (widthFor(columns) * 0.5f - padding);
    for (int k = 0; k < count; ++k) {
        SceneObject* row = rows[static_cast<std::size_t>(k)].get();
        UiRect* r = row ? row->component<UiRect>() : nullptr;
        if (!r) continue;
        const int column = k / perColumn;
        const int line = k % perColumn - firstLine;
        const bool shown = line >= 0 && line < lines;
        if (row->activeSelf() != shown) row->setActive(shown);
        // The row's own offsets are in its zoomed units.
        const glm::vec2 at{left + static_cast<float>(column) * (rowWidth + rowGap.x), header * z + static_cast<float>(std::max(line, 0)) * m_pitch};
        r->anchorMin = r->anchorMax = {0, 0};
        r->zoom = z;
        // Dividing by z cancels the zoom for the position but not for the size: at 1.5, a place 24
        // units in is stored as 16, while the row still grows to 1.5 times rowSize.
        r->offsetMin = at / z;
        r->offsetMax = at / z + rowSize;
    }
    for (const ObjectRef& ref : zoomed)
        if (auto* r = ref ? ref->component<UiRect>() : nullptr) r->zoom = z;
    if (SceneObject* o = moreAbove.get(); o && o->activeSelf() != (firstLine > 0)) o->setActive(firstLine > 0);
    // With 5 of 8 lines shown, the lower mark goes out at firstLine 3, where 3 + 5 reaches the
    // end.
    if (SceneObject* o = moreBelow.get(); o && o->activeSelf() != (firstLine + lines < perColumn)) o->setActive(firstLine + lines < perColumn);
}

// Nothing to save here: slider changes and button presses are stored as they happen.
void SettingsPanel::Close() {
    clickSound(world());
    if (panel) panel->setActive(false);
}

// Starts from the stored settings so that those without a slider, and those whose slider is
// absent, keep their values. The volumes are also pushed to the running audio; sensitivity and
// dead zone are just stored.
void SettingsPanel::SettingsChanged() {
    PlayerSettings s = PlayerSettings::load(world().prefs());
    if (auto* c = musicVolume.get()) s.musicVolume = c->value;
    if (auto* c = effectsVolume.get()) s.effectsVolume = c->value;
    if (auto* c = lookSensitivity.get()) s.lookSensitivity = c->value;
    if (auto* c = joystickDeadZone.get()) s.joystickDeadZone = c->value;
    s.save(world().prefs());
    if (MusicManager* music = MusicManager::instance()) music->setVolume(s.musicVolume);
    audio(world()).setEffectsVolume(s.effectsVolume);
}

void SettingsPanel::ToggleJoystickMode() {
    step([](PlayerSettings& s) {
        s.joystickMode = s.joystickMode == JoystickMode::Floating ? JoystickMode::Fixed : JoystickMode::Floating;
    });
}

void SettingsPanel::ToggleVibration() {
    step([](PlayerSettings& s) { s.vibration = !s.vibration; });
}

// The 4 must match the entries of kResolutions in showToggles, which is indexed by the same
// number.
void SettingsPanel::CycleResolution() {
    step([](PlayerSettings& s) { s.resolution = static_cast<ResolutionScale>((static_cast<int>(s.resolution) + 1) % 4); });
}

// The 3 must match kStyles in showToggles; a further style needs both changed.
void SettingsPanel::CycleCrosshairStyle() {
    step([](PlayerSettings& s) { s.crosshairStyle = static_cast<CrosshairStyle>((static_cast<int>(s.crosshairStyle) + 1) % 3); });
}

// kCrosshairColorCount must not exceed the six names in kColours, which showToggles indexes
// without a check.
void SettingsPanel::CycleCrosshairColor() {
    step([](PlayerSettings& s) { s.crosshairColor = static_cast<CrosshairColor>((static_cast<int>(s.crosshairColor) + 1) % kCrosshairColorCount); });
}

void SettingsPanel::ToggleAimFriction() {
    step([](PlayerSettings& s) { s.aimFriction = !s.aimFriction; });
}

void SettingsPanel::CycleLanguage() {
    step([](PlayerSettings& s) {
        const auto at = std::find(std::begin(kLanguageChoices), std::end(kLanguageChoices), s.language);
        // The last choice wraps to the first, and so does a stored language that is not in the
        // list.
        s.language = at == std::end(kLanguageChoices) || std::next(at) == std::end(kLanguageChoices) ? kLanguageChoices[0] : *std::next(at);
    });
    // Comes after step has saved the choice. The texts step wrote were still in the previous
    // language, which is why they are all written again below.
    applyLanguage(world());
    // Every value again, in the new language's words and numbers.
    for (SettingsSlider* c : {musicVolume.get(), effectsVolume.get(), lookSensitivity.get(), joystickDeadZone.get()})
        if (c) c->setValue(c->value);
    showToggles(PlayerSettings::load(world().prefs()));
}

void SettingsPanel::ToggleLeftHanded() {
    step([](PlayerSettings& s) { s.leftHanded = !s.leftHanded; });
}

void SettingsPanel::CycleTextScale() {
    step([](PlayerSettings& s) {
        constexpr auto& sizes = PlayerSettings::kTextScales;
        // The sizes are compared exactly. A stored size that matches none leaves i at the count,
        // so with three sizes (3 + 1) % 3 picks the second.
        std::size_t i = 0;
        while (i < std::size(sizes) && sizes[i] != s.textScale) ++i;
        s.textScale = sizes[(i + 1) % std::size(sizes)];
    });
    // Set after the new size is saved, since layOut reads it from the store. If layOut has to give
    // up early, the request stays pending for the next layout that succeeds.
    m_followTextSize = true;
    layOut();
}

void SettingsPanel::ToggleReducedMotion() {
    step([](PlayerSettings& s) { s.reducedMotion = !s.reducedMotion; });
}

// change is a plain function pointer, so the lambdas passed in cannot capture the panel; work that
// needs it belongs after the call, as in CycleLanguage and CycleTextScale.
void SettingsPanel::step(void (*change)(PlayerSettings&)) {
    clickSound(world());
    PlayerSettings s = PlayerSettings::load(world().prefs());
    change(s);
    s.save(world().prefs());
    showToggles(s);
}

// The arrays are indexed by the enums' numeric values with no bounds check, so their order must
// follow the enums and the settings passed in must hold valid values.
void SettingsPanel::showToggles(const PlayerSettings& s) {
    static const char* const kStyles[] = {"settings.crosshair.ticks", "settings.crosshair.dot", "settings.crosshair.circle"};
    static const char* const kColours[] = {"settings.colour.white", "settings.colour.yellow", "settings.colour.green", "settings.colour.magenta", "settings.colour.lemon", "settings.colour.pink"};
    static const int kResolutions[] = {0, 100, 75, 50};  // percent; 0: the device decides
    const Strings& texts = strings(world());
    const std::string on = texts.text("settings.on");
    const std::string off = texts.text("settings.off");
    if (Text* t = joystickModeText.get()) t->text = texts.text(s.joystickMode == JoystickMode::Floating ? "settings.joystick.floating" : "settings.joystick.fixed");
    if (Text* t = vibrationText.get()) t->text = s.vibration ? on : off;
    if (Text* t = resolutionText.get()) {
        const int percent = kResolutions[static_cast<int>(s.resolution)];
        t->text = percent ? texts.percent(percent) : texts.text("settings.resolution.auto");
    }
    if (Text* t = crosshairStyleText.get()) t->text = texts.text(kStyles[static_cast<int>(s.crosshairStyle)]);
    if (Text* t = crosshairColorText.get()) t->text = texts.text(kColours[static_cast<int>(s.crosshairColor)]);
    if (Image* i = crosshairColorSwatch.get()) i->color = kCrosshairPalette.resting[static_cast<int>(s.crosshairColor)];  // the crosshair's own shade
    if (Text* t = aimFrictionText.get()) t->text = s.aimFriction ? on : off;
    // The key is built from the stored language itself, so each entry of kLanguageChoices needs a
    // text under "settings.language.".
    if (Text* t = languageText.get()) t->text = texts.text("settings.language." + s.language);
    if (Text* t = leftHandedText.get()) t->text = texts.text(s.leftHanded ? "settings.hand.left" : "settings.hand.right");
    if (Text* t = textScaleText.get()) t->text = texts.percent(std::lround(s.textScale * 100));
    if (Text* t = reducedMotionText.get()) t->text = s.reducedMotion ? on : off;
}

}  // namespace game
