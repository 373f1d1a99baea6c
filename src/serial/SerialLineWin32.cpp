// The module's line on Windows: the system's COM port opened for this program alone (the
// system grants a port to one opener at a time), overlapped reads and writes, and event
// notifiers on their events; a device the system no longer answers for is lost.
#include "SerialLine.h"

#include <QWinEventNotifier>

#include <cstdio>
#include <deque>
#include <windows.h>

namespace zx {
namespace {

std::string SystemText(DWORD error) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string said =
        length > 0 ? std::string(text, length) : "system error " + std::to_string(error);
    LocalFree(text);
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == '.')) {
        said.pop_back();
    }
    return said;
}

} // namespace

struct SerialLine::Impl {
    SerialLine& Owner;
    HANDLE Port = INVALID_HANDLE_VALUE;
    // Held while the port is ours: a second of the tool's programs is refused even where a
    // driver lets two openers in (Wine's ports, some virtual port drivers); Windows' own ports
    // refuse it before, as access denied.
    HANDLE Claim = nullptr;
    std::string Device;
    DCB Saved{};
    bool HaveSaved = false;
    bool Lost = false;
    // While Open runs, a failure is the open's to report, not a loss of a line never had.
    bool Opening = false;
    std::string OpenFailure;
    // Each overlapped call still under way owns its OVERLAPPED, its event mask or its buffer
    // until the system says it is done: nothing of them is freed or reused before. They live
    // apart, so that a close whose cancelled call never ends can leave them to the driver.
    struct Calls {
        OVERLAPPED ReadEvent{}; // the wait for received bytes
        DWORD EventMask = 0;
        OVERLAPPED WriteEvent{}; // the write under way
        std::vector<std::uint8_t> Writing;
    };
    Calls* C = new Calls;
    bool ReadPending = false;
    bool WritePending = false;
    std::deque<std::uint8_t> Queue;
    QWinEventNotifier* Reader = nullptr;
    QWinEventNotifier* Writer = nullptr;

    explicit Impl(SerialLine& owner) : Owner(owner) {}
    ~Impl() {
        if (!Abandoned) {
            delete C;
        }
    }
    bool Abandoned = false; // a cancelled call outlived its close: C is the driver's now

    // Waits for a call the system was asked to cancel, at most CancelBoundMs.
    static bool Ended(HANDLE event) {
        return WaitForSingleObject(event, SerialLine::CancelBoundMs) == WAIT_OBJECT_0;
    }

    void Gone(const char* what, DWORD error) {
        if (Lost) {
            return;
        }
        Lost = true;
        if (Reader != nullptr) {
            Reader->setEnabled(false);
        }
        if (Writer != nullptr) {
            Writer->setEnabled(false);
        }
        const std::string reason = std::string(what) + ": " + SystemText(error);
        if (Opening) {
            OpenFailure = reason;
            return;
        }
        emit Owner.Lost(QString::fromStdString(reason));
    }

    // Waits, without blocking, for the next received byte; only while the port is open.
    void ArmRead() {
        while (!Lost && Port != INVALID_HANDLE_VALUE) {
            ResetEvent(C->ReadEvent.hEvent);
            if (WaitCommEvent(Port, &C->EventMask, &C->ReadEvent)) {
                ReadAll(); // something was there already
                continue;
            }
            const DWORD error = GetLastError();
            if (error != ERROR_IO_PENDING) {
                Gone("waiting for input failed", error);
                return;
            }
            ReadPending = true;
            return;
        }
    }

    void ReadAll() {
        DWORD errors = 0;
        COMSTAT status{};
        if (!ClearCommError(Port, &errors, &status)) {
            Gone("the port no longer answers", GetLastError());
            return;
        }
        if (status.cbInQue == 0) {
            return;
        }
        // The call's buffer and OVERLAPPED are its own until it ends: on the heap, so that a
        // driver that never ends it can be left with them.
        struct Read {
            OVERLAPPED At{};
            QByteArray Bytes;
        };
        auto* read = new Read;
        read->Bytes = QByteArray(static_cast<qsizetype>(status.cbInQue), Qt::Uninitialized);
        read->At.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        DWORD got = 0;
        // The bytes are there: with the read time-outs set to "return at once" this completes
        // without waiting; a driver that holds it anyway is waited for a bounded time.
        bool done = ReadFile(Port, read->Bytes.data(), status.cbInQue, &got, &read->At) != 0;
        if (!done && GetLastError() == ERROR_IO_PENDING) {
            if (!Ended(read->At.hEvent)) {
                CancelIoEx(Port, &read->At);
                if (!Ended(read->At.hEvent)) {
                    Gone("a read never ended", ERROR_IO_INCOMPLETE);
                    return; // read stays the driver's
                }
            }
            done = GetOverlappedResult(Port, &read->At, &got, FALSE) != 0;
        }
        const DWORD error = done ? 0 : GetLastError();
        CloseHandle(read->At.hEvent);
        QByteArray bytes = std::move(read->Bytes);
        delete read;
        if (!done) {
            Gone("read failed", error);
            return;
        }
        bytes.resize(static_cast<qsizetype>(got));
        if (!bytes.isEmpty()) {
            emit Owner.Received(bytes);
        }
    }

    void OnReadEvent() {
        ReadPending = false;
        DWORD ignored = 0;
        // A wait cut short by the program's own change of the line (a purge, a modem line) is
        // no loss: the port is asked below, and a port that is gone fails there.
        if (!GetOverlappedResult(Port, &C->ReadEvent, &ignored, FALSE) &&
            GetLastError() != ERROR_OPERATION_ABORTED) {
            Gone("waiting for input failed", GetLastError());
            return;
        }
        ReadAll();
        // What was received may have closed the port (the window choosing another): a read is
        // armed again only on a port still open.
        if (Port != INVALID_HANDLE_VALUE && !Lost) {
            ArmRead();
        }
    }

    void StartWrite() {
        if (Lost || !C->Writing.empty() || Queue.empty()) {
            return;
        }
        C->Writing.assign(Queue.begin(), Queue.end());
        Queue.clear();
        ResetEvent(C->WriteEvent.hEvent);
        DWORD written = 0;
        if (WriteFile(Port, C->Writing.data(), static_cast<DWORD>(C->Writing.size()), &written,
                      &C->WriteEvent)) {
            C->Writing.clear();
            return;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_IO_PENDING) {
            C->Writing.clear();
            Gone("write failed", error);
            return;
        }
        WritePending = true;
        Writer->setEnabled(true);
    }

    // Sends what is still to go, then stops every call under way (at close).
    void DrainAndStop();

    void OnWriteEvent() {
        Writer->setEnabled(false);
        WritePending = false;
        DWORD written = 0;
        if (!GetOverlappedResult(Port, &C->WriteEvent, &written, FALSE)) {
            C->Writing.clear();
            Gone("write failed", GetLastError());
            return;
        }
        // A write that took only part goes on with the rest, ahead of what queued meanwhile.
        Queue.insert(Queue.begin(), C->Writing.begin() + written, C->Writing.end());
        C->Writing.clear();
        StartWrite();
    }
};

namespace {

// How long the bytes still to go need at the line's rate, and half a second more.
DWORD DrainTime(std::size_t bytes) {
    return static_cast<DWORD>(500 + bytes * 10 * 1000 / 9600);
}

} // namespace

void SerialLine::Impl::DrainAndStop() {
    Impl& d = *this;
    // The last request before a close (the window closing right after a click) still goes out:
    // the write under way is waited for, then what is queued behind it, each for as long as
    // the line needs for it.
    if (!d.Lost) {
        DWORD written = 0;
        if (d.WritePending &&
            WaitForSingleObject(d.C->WriteEvent.hEvent, DrainTime(d.C->Writing.size())) ==
                WAIT_OBJECT_0 &&
            GetOverlappedResult(d.Port, &d.C->WriteEvent, &written, FALSE)) {
            d.WritePending = false;
            d.Queue.insert(d.Queue.begin(), d.C->Writing.begin() + written, d.C->Writing.end());
            d.C->Writing.clear();
        }
        if (!d.WritePending && !d.Queue.empty()) {
            d.C->Writing.assign(d.Queue.begin(), d.Queue.end());
            d.Queue.clear();
            ResetEvent(d.C->WriteEvent.hEvent);
            if (WriteFile(d.Port, d.C->Writing.data(), static_cast<DWORD>(d.C->Writing.size()),
                          &written, &d.C->WriteEvent)) {
                d.C->Writing.clear();
            } else if (GetLastError() == ERROR_IO_PENDING) {
                d.WritePending = true;
                if (WaitForSingleObject(d.C->WriteEvent.hEvent, DrainTime(d.C->Writing.size())) ==
                    WAIT_OBJECT_0) {
                    GetOverlappedResult(d.Port, &d.C->WriteEvent, &written, FALSE);
                    d.WritePending = false;
                }
            }
        }
    }
    // What still runs is cancelled, and waited for a bounded time: a cancelled call completes
    // into its OVERLAPPED, its event mask and its buffer, which must still be there when it
    // does. A driver that never ends it (a USB adapter pulled out) is left with them, and the
    // close goes on: the window or the program's end never freezes on it.
    CancelIoEx(d.Port, nullptr);
    bool left = false;
    if (d.ReadPending) {
        left |= !Ended(d.C->ReadEvent.hEvent);
        d.ReadPending = false;
    }
    if (d.WritePending) {
        left |= !Ended(d.C->WriteEvent.hEvent);
        d.WritePending = false;
    }
    if (left) {
        std::fprintf(stderr,
                     "zentrix: the driver of %s did not end a cancelled call within %u ms; "
                     "the port is closed without it\n",
                     d.Device.c_str(), SerialLine::CancelBoundMs);
        d.Abandoned = true;
    }
}

SerialLine::SerialLine(QObject* parent) : QObject(parent), D_(std::make_unique<Impl>(*this)) {}

SerialLine::~SerialLine() {
    Close();
}

bool SerialLine::IsOpen() const {
    return D_->Port != INVALID_HANDLE_VALUE;
}

const std::string& SerialLine::Device() const {
    return D_->Device;
}

void SerialLine::Open(const std::string& name, std::int32_t baud, const std::string&) {
    Close();
    Impl& d = *D_;
    const HANDLE port = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            throw SerialLineRefusal(name, "no such device");
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            // The system gives a COM port to one opener at a time, and says "access denied".
            throw SerialLineRefusal(name, "access denied: the port is in use by another program");
        default:
            throw SerialLineRefusal(name, SystemText(error));
        }
    }
    std::wstring claim = L"Local\\zentrix-port-";
    for (const char c : name) {
        claim += c == '\\' ? L'_' : static_cast<wchar_t>(static_cast<unsigned char>(c));
    }
    d.Claim = CreateMutexW(nullptr, FALSE, claim.c_str());
    if (d.Claim == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) {
        if (d.Claim != nullptr) {
            CloseHandle(d.Claim);
            d.Claim = nullptr;
        }
        CloseHandle(port);
        throw SerialLineRefusal(name, "access denied: the port is in use by another program");
    }
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    d.Saved.DCBlength = sizeof d.Saved;
    d.HaveSaved = GetCommState(port, &d.Saved) != 0;
    dcb = d.Saved;
    dcb.BaudRate = static_cast<DWORD>(baud);
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    // Raised in the settings themselves: a DCB with the lines disabled drops them, and raising
    // them again after would pulse DTR, which resets a board wired to it.
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    // Reads return at once with what is there; writes never time out.
    COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 0, 0};
    // The driver's queues are sized as the port's own (4 KiB each way); whatever the device
    // received before it was ours is purged before the first read is armed, so that none of
    // it slips past the purge.
    bool set = false;
    if (!d.HaveSaved || !(set = SetCommState(port, &dcb) != 0) ||
        (SerialLine::SetUpFault != nullptr && SerialLine::SetUpFault() &&
         (SetLastError(ERROR_GEN_FAILURE), true)) ||
        !SetupComm(port, 4096, 4096) || !SetCommTimeouts(port, &timeouts) ||
        !SetCommMask(port, EV_RXCHAR) || !PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR)) {
        const DWORD error = GetLastError();
        // The line is given back as it was found, though the open failed half-way.
        if (set) {
            SetCommState(port, &d.Saved);
        }
        CloseHandle(port);
        CloseHandle(d.Claim);
        d.Claim = nullptr;
        throw SerialLineRefusal(name, "the line cannot be set to 9600 baud 8N1 (" +
                                          SystemText(error) + ")");
    }
    d.Port = port;
    d.Device = name;
    d.Lost = false;
    d.C->ReadEvent = {};
    d.C->ReadEvent.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    d.C->WriteEvent = {};
    d.C->WriteEvent.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    d.Reader = new QWinEventNotifier(d.C->ReadEvent.hEvent, this);
    connect(d.Reader, &QWinEventNotifier::activated, this, [this] { D_->OnReadEvent(); });
    d.Writer = new QWinEventNotifier(d.C->WriteEvent.hEvent, this);
    d.Writer->setEnabled(false);
    connect(d.Writer, &QWinEventNotifier::activated, this, [this] { D_->OnWriteEvent(); });
    d.Opening = true;
    d.ArmRead();
    d.Opening = false;
    if (d.Lost) {
        // The port failed at its first wait: it is not opened, and the open says why; its
        // settings are given back as they were found.
        const std::string reason = d.OpenFailure;
        d.Lost = false;
        Close();
        throw SerialLineRefusal(name, reason);
    }
}

void SerialLine::Close() {
    Impl& d = *D_;
    if (d.Port == INVALID_HANDLE_VALUE) {
        return;
    }
    for (QWinEventNotifier* n : {d.Reader, d.Writer}) {
        n->setEnabled(false);
        n->deleteLater();
    }
    d.Reader = d.Writer = nullptr;
    d.DrainAndStop();
    if (d.HaveSaved && !d.Lost) {
        SetCommState(d.Port, &d.Saved);
    }
    CloseHandle(d.Port);
    if (d.Claim != nullptr) {
        CloseHandle(d.Claim);
        d.Claim = nullptr;
    }
    d.Port = INVALID_HANDLE_VALUE;
    d.Queue.clear();
    if (d.Abandoned) {
        // The events and the calls' state stay with the driver that still holds them; the next
        // open starts with its own.
        d.C = new Impl::Calls;
        d.Abandoned = false;
        return;
    }
    CloseHandle(d.C->ReadEvent.hEvent);
    CloseHandle(d.C->WriteEvent.hEvent);
    d.C->Writing.clear();
}

void SerialLine::SetModemLines(bool dtr, bool rts) {
    if (D_->Port == INVALID_HANDLE_VALUE) {
        return;
    }
    EscapeCommFunction(D_->Port, dtr ? SETDTR : CLRDTR);
    EscapeCommFunction(D_->Port, rts ? SETRTS : CLRRTS);
}

std::string SerialLine::Settings() const {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (D_->Port == INVALID_HANDLE_VALUE || !GetCommState(D_->Port, &dcb)) {
        return {};
    }
    std::string said = std::to_string(dcb.BaudRate);
    said += dcb.Parity == NOPARITY ? ",N" : ",parity";
    said += dcb.ByteSize == 8 ? ",8" : ",not 8";
    said += dcb.StopBits == ONESTOPBIT ? ",1" : ",not 1";
    const bool flow = dcb.fOutxCtsFlow || dcb.fOutxDsrFlow || dcb.fOutX || dcb.fInX ||
                      dcb.fRtsControl == RTS_CONTROL_HANDSHAKE ||
                      dcb.fDtrControl == DTR_CONTROL_HANDSHAKE;
    said += flow ? ", flow control" : ", no flow control";
    said += dcb.fDtrControl == DTR_CONTROL_ENABLE ? ", DTR on" : ", DTR off";
    said += dcb.fRtsControl == RTS_CONTROL_ENABLE ? ", RTS on" : ", RTS off";
    return said;
}

void SerialLine::Write(const std::uint8_t* data, std::size_t count) {
    Impl& d = *D_;
    if (d.Port == INVALID_HANDLE_VALUE || d.Lost || count == 0) {
        return;
    }
    d.Queue.insert(d.Queue.end(), data, data + count);
    d.StartWrite();
}

std::size_t SerialLine::BytesQueued() const {
    return D_->Queue.size() + D_->C->Writing.size();
}

std::size_t SerialLine::BytesWaiting() const {
    DWORD errors = 0;
    COMSTAT status{};
    if (D_->Port == INVALID_HANDLE_VALUE || !ClearCommError(D_->Port, &errors, &status)) {
        return 0;
    }
    return status.cbInQue;
}

void SerialLine::DiscardInput() {
    // Purged at open before the first read was armed; later, what the device holds goes, and
    // the read under way goes on waiting.
    if (D_->Port != INVALID_HANDLE_VALUE) {
        PurgeComm(D_->Port, PURGE_RXCLEAR);
    }
}

} // namespace zx
