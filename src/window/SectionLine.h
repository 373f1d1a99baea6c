#pragma once

#include "FrameCodec.h"
#include "RequestQueue.h"
#include "UserPrompts.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <optional>

class QWidget;

namespace zx {

// Kinds of status message: what colour, beep and display time they get.
enum StatusKind : int { Busy = 0, Error = 1, Success = 2, Ready = 3 };

inline const QColor clRed{255, 0, 0};
inline const QColor clGreen{0, 128, 0};
inline const QColor clBlack{0, 0, 0};
inline const QColor clLime{0, 255, 0};

// What a group of the window needs of the window around it: the frame it builds a request in,
// the line it sends it on, the status line, the technician, and the window-wide things every
// status answer reports (mode switch, temperatures, which controls are usable). A group knows
// the controls of its own group and nothing else of the window.
class SectionLine {
public:
    virtual FrameCodec& Frame() = 0;
    // True when the request was written, or waits for the one on the line; choice names what
    // it sets, where a newer request may replace it.
    virtual bool Send(RequestQueue::Sets choice = RequestQueue::Sets::Nothing) = 0;
    virtual const RequestQueue& Waiting() const = 0;
    virtual void Say(const QString& text, StatusKind kind) = 0;
    // An edit's text as a request's value; on failure the technician is told, and nothing is
    // to be sent.
    virtual std::optional<float> Value(const QString& text) = 0;
    virtual UserPrompts& Technician() = 0;
    virtual QWidget* Window() = 0;
    // Whether the window has finished building (the lists draw their colours only then).
    virtual bool Ready() const = 0;
    // Whether the live view shows the reading steady enough to calibrate at.
    virtual bool ReadingSteady() const = 0;
    // Every status answer reports the module's mode and temperatures.
    virtual void ModeReported(std::uint8_t calMode) = 0;
    virtual void TemperaturesReported(float ambient, float atCalibration) = 0;
    // Where the station asks for reasons, a full-mode change is made only with one: the
    // technician is asked why (change says what is about to be done), and the reason and
    // before (the module's state as shown, JSON) go into the change's record. False when no
    // reason was given: nothing is to be sent.
    virtual bool Why(const QString& change, const std::string& before) = 0;
    // A programmed range was read: its group's controls become usable.
    virtual void InputShown() = 0;
    virtual void OutputShown() = 0;

protected:
    ~SectionLine() = default;
};

} // namespace zx
