#pragma once

class QQmlEngine;

namespace snoozle::ui {

class PosterSource;

// Makes the window's QML types known under "Snoozle.Window" 1.0. Once per process.
void registerWindowTypes();

// Loads the bundled font and makes it the application font, so every machine draws the same
// text. Needs a QGuiApplication; once per process.
void useBundledFont();

// Adds the symbol and poster image providers to `engine` (which owns them).
void installImageProviders(QQmlEngine& engine, const PosterSource& posters);

}  // namespace snoozle::ui
