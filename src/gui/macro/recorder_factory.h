#pragma once

class KeystrokeRecorder;
class QWidget;

// The keystroke recorder of this platform, or null where there is none. Kept apart from
// the base class so that the base knows none of its subclasses.
KeystrokeRecorder* make_keystroke_recorder(QWidget* parent = nullptr);
