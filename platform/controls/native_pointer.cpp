// SPDX-License-Identifier: MIT
#include "platform/controls/native_pointer.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

// The X Input 2 device event as libxcb delivers it: the wire layout with libxcb's full
// sequence number after the first 32 bytes. Positions are 16.16 fixed point.
struct TXiDeviceEvent {
    std::uint8_t ResponseType;
    std::uint8_t Extension;
    std::uint16_t Sequence;
    std::uint32_t Length;
    std::uint16_t EventType;
    std::uint16_t DeviceId;
    std::uint32_t Time;
    std::uint32_t Detail;
    std::uint32_t Root;
    std::uint32_t Event;
    std::uint32_t Child;
    std::uint32_t FullSequence;
    std::int32_t RootX, RootY;
    std::int32_t EventX, EventY;
};

constexpr std::uint16_t XiButtonPress = 4;
constexpr std::uint16_t XiMotion = 6;

// A press or a move as the X server reported it, in device pixels of the window it went to.
struct TSeen {
    std::uint32_t Window = 0;
    std::uint32_t Time = 0;
    QPointF Device;
};

class TPointerFilter : public QAbstractNativeEventFilter {
public:
    explicit TPointerFilter(std::optional<std::uint8_t> AXiOpcode) : FXiOpcode(AXiOpcode) {}

    bool nativeEventFilter(const QByteArray &AType, void *AMessage, qintptr *) override {
        if (AType != "xcb_generic_event_t")
            return false;
        const auto *Event = static_cast<const xcb_generic_event_t *>(AMessage);
        switch (Event->response_type & 0x7f) {
        case XCB_BUTTON_PRESS: {
            const auto *Press = static_cast<const xcb_button_press_event_t *>(AMessage);
            FPress = {Press->event, Press->time, QPointF(Press->event_x, Press->event_y)};
            break;
        }
        case XCB_MOTION_NOTIFY: {
            const auto *Motion = static_cast<const xcb_motion_notify_event_t *>(AMessage);
            FMotion = {Motion->event, Motion->time, QPointF(Motion->event_x, Motion->event_y)};
            break;
        }
        case XCB_GE_GENERIC: {
            // The generic header first: other extensions' events may be shorter.
            const auto *Generic = static_cast<const xcb_ge_generic_event_t *>(AMessage);
            if (!FXiOpcode || Generic->extension != *FXiOpcode ||
                (Generic->event_type != XiButtonPress && Generic->event_type != XiMotion))
                break;
            TXiDeviceEvent Xi;
            std::memcpy(&Xi, AMessage, sizeof Xi);
            // The pointer stands on one screen pixel: a finer position keeps its pixel.
            const TSeen Seen{
                Xi.Event, Xi.Time,
                QPointF(std::floor(Xi.EventX / 65536.0), std::floor(Xi.EventY / 65536.0))};
            (Xi.EventType == XiButtonPress ? FPress : FMotion) = Seen;
            break;
        }
        default:
            break;
        }
        return false;
    }

    TSeen FPress, FMotion;

private:
    std::optional<std::uint8_t> FXiOpcode;
};

TPointerFilter *Filter = nullptr;

std::optional<std::uint8_t> XInputOpcode(xcb_connection_t *AConnection) {
    static const char Name[] = "XInputExtension";
    xcb_query_extension_reply_t *Reply = xcb_query_extension_reply(
        AConnection, xcb_query_extension(AConnection, sizeof Name - 1, Name), nullptr);
    std::optional<std::uint8_t> Opcode;
    if (Reply && Reply->present)
        Opcode = Reply->major_opcode;
    std::free(Reply);
    return Opcode;
}

} // namespace

void TNativePointer::Install() {
    if (Filter || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    const auto *X11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!X11 || !X11->connection())
        return;
    Filter = new TPointerFilter(XInputOpcode(X11->connection()));
    qGuiApp->installNativeEventFilter(Filter);
}

QPointF TNativePointer::PositionIn(const QWidget *AWidget, const QMouseEvent *AEvent) {
    const QPointF Given = AEvent->position();
    const QWidget *TopLevel = AWidget->window();
    if (!Filter || !TopLevel->windowHandle())
        return Given;
    const TSeen &Seen = AEvent->type() == QEvent::MouseMove ? Filter->FMotion : Filter->FPress;
    // Only the X server's event that this one came from: same window, same time.
    if (Seen.Window != TopLevel->windowHandle()->winId() || Seen.Time != AEvent->timestamp())
        return Given;
    const QPointF Exact =
        AWidget->mapFrom(TopLevel, Seen.Device / TopLevel->windowHandle()->devicePixelRatio());
    // Qt's own rounding lies within a logical pixel of it; anything else is another event's.
    if (std::abs(Exact.x() - Given.x()) > 1 || std::abs(Exact.y() - Given.y()) > 1)
        return Given;
    return Exact;
}
