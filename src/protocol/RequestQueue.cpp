#include "RequestQueue.h"

#include "Catalogue.h"

#include <algorithm>
#include <utility>

namespace zx {

void RequestQueue::Put(Request request) {
    if (request.Choice != Sets::Nothing && !Waiting_.empty() &&
        Waiting_.back().Choice == request.Choice) {
        // The technician changed the same choice again before the older one left: only the
        // newer reaches the module, in the older one's place, which is the last.
        Waiting_.back() = std::move(request);
        return;
    }
    // Equal frames are equal requests; a read asks without changing the module.
    if (!ChangesModule(request.Code) && !Waiting_.empty() &&
        Waiting_.back().Frame == request.Frame) {
        Waiting_.back().BusyText = std::move(request.BusyText);
        return;
    }
    Waiting_.push_back(std::move(request));
}

std::optional<RequestQueue::Request> RequestQueue::Take() {
    if (Waiting_.empty()) {
        return std::nullopt;
    }
    Request first = std::move(Waiting_.front());
    Waiting_.pop_front();
    return first;
}

void RequestQueue::Written(Request request) {
    // The module answers in order: a request of this code that had its time-out is no longer
    // what the next frame of the code answers. Only a frame whose fields name it is still its.
    for (OwedRequest& owed : Owed_) {
        owed.Overtaken |= owed.Asked.Code == request.Code;
    }
    OnLine_ = std::move(request);
}

RequestQueue::Pairing RequestQueue::Arrived(std::uint8_t code, std::chrono::milliseconds now,
                                            const std::function<bool(const Request&)>& fits) {
    while (!Owed_.empty() && now - Owed_.front().Since > OwedFor) {
        Owed_.pop_front();
    }
    const bool onLine = OnLine_ && OnLine_->Code == code;
    const bool fitsOnLine = onLine && fits(*OnLine_);
    const auto ofCode = [code](const OwedRequest& o) { return o.Asked.Code == code; };
    // The newest request of the code that had its time-out, where nothing of its code has left
    // since: the module's next frame of the code is its answer, whatever its fields say.
    const auto newest = std::find_if(Owed_.begin(), Owed_.end(), [&](const OwedRequest& o) {
        return ofCode(o) && !o.Overtaken;
    });
    const bool newestFits = newest != Owed_.end() && fits(newest->Asked);
    // An overtaken request whose own fields the frame repeats, and not those of the request
    // that overtook it: the module's late answer to it (a range chosen before the one now on
    // the line).
    const auto named = std::find_if(Owed_.begin(), Owed_.end(), [&](const OwedRequest& o) {
        return ofCode(o) && o.Overtaken && fits(o.Asked) && !fitsOnLine &&
               (newest == Owed_.end() || !newestFits);
    });
    const auto take = [this](std::deque<OwedRequest>::iterator owed, Arrival what) {
        Pairing pairing{what, std::move(owed->Asked)};
        Owed_.erase(owed);
        return pairing;
    };
    if (named != Owed_.end()) {
        return take(named, Arrival::Overtaken);
    }
    if (onLine) {
        return Pairing{Arrival::Answer, std::exchange(OnLine_, std::nullopt)};
    }
    if (newest != Owed_.end()) {
        return take(newest, Arrival::Late);
    }
    // A copy of an answer already taken, or noise, where nothing of its code is owed.
    return {};
}

std::optional<RequestQueue::Request> RequestQueue::TimedOut(std::chrono::milliseconds now) {
    if (!OnLine_) {
        return std::nullopt;
    }
    Owed_.push_back({*OnLine_, now});
    if (Owed_.size() > MostOwed) {
        Owed_.pop_front();
    }
    return std::exchange(OnLine_, std::nullopt);
}

std::size_t RequestQueue::Waiting(std::uint8_t code) const {
    return static_cast<std::size_t>(std::count_if(
        Waiting_.begin(), Waiting_.end(), [code](const Request& r) { return r.Code == code; }));
}

bool RequestQueue::Holds(Sets choice) const {
    if (OnLine_ && OnLine_->Choice == choice) {
        return true;
    }
    return std::any_of(Waiting_.begin(), Waiting_.end(),
                       [&](const Request& r) { return r.Choice == choice; });
}

void RequestQueue::Clear() {
    OnLine_.reset();
    Waiting_.clear();
    Owed_.clear();
}

} // namespace zx
