/*
 * Checks and records signatures of runs. OperatorProblem matches a given name against the
 * station's account; SignPolicy reads approvers and a session length from the station's signing
 * settings; SigningSession remembers the last signer at a window. SignRun reads the records twice,
 * first for recent refused signatures to lock the account, then for the run's lines, before
 * checking the password and the policy and writing a signature line with a digest of those lines.
 * Each refusal is answered in signature as {"refused": why}, but only a refused password is
 * written to the records.
 */
#include "Signature.h"

#include "PlantRecords.h"
#include "RecordBook.h"
#include "RecordReader.h"
#include "ReferenceRegister.h"
#include "Signing.h"

#include <algorithm>
#include <chrono>

namespace zx {

// An empty full name never matches, so an account without one is recognised only by its account
// name.
std::string OperatorProblem(const std::string& given) {
    const std::string account = SystemUserName();
    const std::string fullName = FullNameOf(account);
    if (given == account || (!fullName.empty() && given == fullName)) {
        return {};
    }
    return "\"" + given + "\" is not the account at this station (" + account +
           (fullName.empty() ? std::string() : ", " + fullName) +
           "): who performed a run is the account it ran under";
}

// Approvers that are not strings, or are empty, are skipped. A session of 30 gives 30 minutes; a
// value outside 1 to 480, or not an integer, keeps 15 and reports it, unless StationSigning
// already gave a problem. A missing one keeps 15 silently.
SignPolicy SignPolicy::FromStation(std::string& problem) {
    SignPolicy policy;
    const Json signing = StationSigning(&problem);
    const Json& approvers = JsonMember(signing, "approvers");
    if (approvers.is_array()) {
        for (const Json& a : approvers) {
            if (a.is_string() && !a.get<std::string>().empty()) {
                policy.Approvers.push_back(a.get<std::string>());
            }
        }
    }
    const Json& session = JsonMember(signing, "session");
    if (session.is_number_integer() && session.get<long long>() >= 1 &&
        session.get<long long>() <= 480) {
        policy.Session = std::chrono::minutes(session.get<long long>());
    } else if (!session.is_null() && problem.empty()) {
        problem = "the station's \"signing\" \"session\" is minutes from 1 to 480: " +
                  std::to_string(policy.Session.count()) + " hold";
    }
    return policy;
}

// A gap of exactly length still counts: with 15 minutes, a signature at t keeps the session
// through t + 15 minutes. A time before the last signature ends it.
std::string SigningSession::Account(Clock::time_point now, std::chrono::minutes length) const {
    return !Account_.empty() && now >= Last_ && now - Last_ <= length ? Account_ : std::string();
}

void SigningSession::Signed(const std::string& account, Clock::time_point now) {
    Account_ = account;
    Last_ = now;
}

// Only the account is cleared; Account then finds no session whatever the time.
void SigningSession::End() {
    Account_.clear();
}

// "@qa" admits members of group qa; other entries must equal the account exactly.
bool SignPolicy::MayApprove(const std::string& account) const {
    return std::any_of(Approvers.begin(), Approvers.end(), [&](const std::string& a) {
        return a == account || (a.starts_with("@") && InGroup(account, a.substr(1)));
    });
}

Outcome SignRun(RecordBook& book, const SignRequest& ask, const SignPolicy& policy,
                Json& signature) {
    const auto refuse = [&signature](const std::string& why) {
        signature = {{"refused", why}};
        return Outcome{SignatureRefused, why};
    };
    // A wrong meaning is a usage error: it is neither recorded nor counted toward the lock.
    if (ask.Meaning != "performed" && ask.Meaning != "reviewed" && ask.Meaning != "approved") {
        return Outcome{Usage, "a signature means performed, reviewed or approved, not \"" +
                                  ask.Meaning + "\""};
    }
    // Failed attempts lock the account's signing for a while: counted from the records, which
    // nobody edits unseen.
    const auto now = std::chrono::system_clock::now();
    // Only "signature refused" records for this account within the last SigningLockMinutes count
    // toward the lock.
    int failures = 0;
    std::string lastFailure;
    std::string problem = RecordReader::Read(
        book.Folder(), {.Since = now - std::chrono::minutes(SigningLockMinutes), .Until = {}},
        [&](const std::string&, const Json& r) {
            if (JsonString(r, "change") == "signature refused" &&
                JsonString(JsonMember(r, "signature"), "account") == ask.Account) {
                ++failures;
                lastFailure = JsonString(r, "time");
            }
            return true;
        },
        [](const std::string&) {});
    if (!problem.empty()) {
        return Outcome{RecordsFailed, problem};
    }
    // Refusals from the lock are not recorded, so the lock does not extend itself: three refusals
    // at minutes 0, 1 and 2 lock signing until the oldest falls outside the window.
    if (failures >= SigningAttempts) {
        return refuse("signing is locked for " + ask.Account + " for " +
                      std::to_string(SigningLockMinutes) + " minutes after " +
                      std::to_string(failures) + " refused attempts (the last at " + lastFailure +
                      ")");
    }
    // The run's lines, oldest first, and its own record: who performed it, on which module.
    std::vector<std::string> lines;
    Json run;
    // Signature records are left out so that the digest covers the run's own lines; the run record
    // is one with an "asked" object, the last such if there are several.
    RecordReader::Only only;
    only.Run = ask.Run;
    problem = RecordReader::Read(
        book.Folder(), {},
        [&](const std::string& line, const Json& r) {
            if (JsonString(r, "run") == ask.Run && !IsSignatureRecord(r)) {
                lines.push_back(line);
                if (JsonMember(r, "asked").is_object()) {
                    run = r;
                }
            }
            return true;
        },
        [](const std::string&) {}, only);
    if (!problem.empty()) {
        return Outcome{RecordsFailed, problem};
    }
    if (ask.Run.empty() || lines.empty() || run.is_null()) {
        return refuse("no complete run " + ask.Run + " in the records to sign");
    }
    // The signature is written under the run's own port and device, with its run, tag and order as
    // context.
    RecordPlace place;
    place.Port = JsonString(run, "port");
    place.Device = JsonString(run, "device");
    place.Context = {{"run", ask.Run}};
    for (const char* key : {"tag", "order"}) {
        if (!JsonString(run, key).empty()) {
            place.Context[key] = JsonString(run, key);
        }
    }
    const DecisionDay day = DecisionDay::Now();
    Json body = {{"account", ask.Account},
                 {"fullName", FullNameOf(ask.Account)},
                 {"meaning", ask.Meaning},
                 {"zone", day.Zone}};
    if (!ask.Reason.empty()) {
        body["reason"] = ask.Reason;
    }
    // The password is checked before the policy, and only its refusal is recorded, so only wrong
    // passwords count toward the lock.
    if (const std::string why = CheckPassword(ask.Account, ask.Password); !why.empty()) {
        body["why"] = why;
        book.WriteRun(place, {{"change", "signature refused"}, {"signature", body}});
        return refuse(why);
    }
    const std::string performer = JsonString(run, "user");
    // The performer is the run record's "user"; an empty one matches no account.
    if (ask.Meaning == "approved" && ask.Account == performer) {
        return refuse(ask.Account + " performed run " + ask.Run +
                      " and cannot approve it: approval is another person's");
    }
    if (ask.Meaning == "approved" && policy.Approvers.empty()) {
        return refuse("this station names no approvers (station.json \"signing\": "
                      "{\"approvers\": [...]})");
    }
    if (ask.Meaning == "approved" && !policy.MayApprove(ask.Account)) {
        return refuse(ask.Account + " is not among this station's approvers");
    }
    // The count and the digest cover the lines gathered above, oldest first.
    body["lines"] = lines.size();
    body["digest"] = RunDigest(lines);
    book.WriteRun(place, {{"change", "signature"}, {"signature", body}});
    signature = body;
    return Outcome{Done, ""};
}

} // namespace zx
