#pragma once

#include "Json.h"
#include "ModuleOperation.h"

#include <chrono>
#include <string>
#include <vector>

namespace zx {

class RecordBook;

// The performer of a run is the account at the station: a name given for it is only its
// display, and must be the account's own name or its full name. Why not, or empty.
std::string OperatorProblem(const std::string& given);

// Who may sign what at this station, from its station file's "signing": {"approvers": ["anna",
// "@qa"]} (accounts, and groups after @). Without approvers nobody can approve.
struct SignPolicy {
    std::vector<std::string> Approvers;
    // How long a signer's continuous session lasts after their last signature ("session":
    // minutes, 1 to 480): within it, the next signature at that window asks only the password.
    std::chrono::minutes Session{15};
    static SignPolicy FromStation(std::string& problem);
    bool MayApprove(const std::string& account) const;
};

// A continuous signing session at one window: the first signature asks for the account and its
// password; later ones, each within the session's length of the one before, for the password
// only. Another person signing starts a session of their own.
class SigningSession {
public:
    using Clock = std::chrono::steady_clock;
    // The account the session signs as at now; empty where none is continuous.
    std::string Account(Clock::time_point now, std::chrono::minutes length) const;
    void Signed(const std::string& account, Clock::time_point now);
    void End();

private:
    std::string Account_;
    Clock::time_point Last_{};
};

// A signature asked for: the run it signs, the signer's account and password (two components),
// its meaning ("performed", "reviewed", "approved") and a reason where one is given.
struct SignRequest {
    std::string Run;
    std::string Account;
    std::string Password;
    std::string Meaning;
    std::string Reason;
};

// Failed attempts that lock an account's signing, within how long, and for how long after.
inline constexpr int SigningAttempts = 3;
inline constexpr int SigningLockMinutes = 5;

// Signs a run: its records found, the account's password checked by the system, the policy
// held (an approval by another account than the performer's, one of the approvers), and the
// signature written into the records as a line of the chain: account, full name, meaning,
// reason, time and zone, and the digest of the run's lines it covers. A password refused is
// recorded too; after SigningAttempts of them within SigningLockMinutes, the account's
// signing is locked that long. signature: the line's body, or why not.
Outcome SignRun(RecordBook& book, const SignRequest& ask, const SignPolicy& policy,
                Json& signature);

} // namespace zx
