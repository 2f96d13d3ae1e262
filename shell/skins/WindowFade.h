// The show/hide animation of the program's windows: a short fade in when a window is shown and out
// when it is closed or sent away. Each window is switched on or off on its own (WinAnimate).
#pragma once

class QWidget;

namespace tellary {

inline constexpr int kFadeMilliseconds = 150;

// Switches the fade of `window` (a top-level widget); the first call attaches it.
void SetWindowAnimation(QWidget* window, bool on);
bool WindowAnimation(const QWidget* window);

// Hides `window`, fading it out first when its animation is on.
void FadeOutAndHide(QWidget* window);

} // namespace tellary
