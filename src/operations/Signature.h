#pragma once

#include "Json.h"
#include "ModuleOperation.h"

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
    static SignPolicy FromStation(std::string& problem);
    bool MayApprove(const std::string& account) const;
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
