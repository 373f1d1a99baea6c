// zentrix-cli sign and approve: a person's signature of a run, with their account and password.
#include "Cli.h"
#include "ModuleOperation.h"
#include "RecordBook.h"
#include "Signature.h"
#include "Terminal.h"

#include <cstdio>
#include <cstring>

namespace zx {

int RunSign(const Arguments& a) {
    Report out(a.Json);
    // approve fixes the meaning as "approved", so --meaning is not read for it.
    const bool approve = a.Command == "approve";
    out.Object()["command"] = a.Command;
    SignRequest ask;
    ask.Run = a.Value("run").value_or("");
    ask.Meaning = approve ? "approved" : a.Value("meaning").value_or("");
    ask.Reason = a.Value("reason").value_or("");
    // The signer is the account at the station unless another person signs here with theirs.
    ask.Account = a.Value("account").value_or(SystemUserName());
    // Run and meaning are checked before the password is read, so no prompt appears for a request
    // that would be refused anyway.
    if (ask.Run.empty()) {
        return out.Print(Usage, "name the run to sign: --run ID (its records' \"run\")");
    }
    if (ask.Meaning.empty()) {
        return out.Print(Usage, "say what the signature means: --meaning performed, reviewed or "
                                "approved");
    }
    std::string policyProblem;
    const SignPolicy policy = SignPolicy::FromStation(policyProblem);
    // A policy problem is only reported; signing goes on with the policy that FromStation
    // returned.
    if (!policyProblem.empty()) {
        std::fprintf(stderr, "zentrix-cli: %s\n", policyProblem.c_str());
    }
    // The prompt goes to stderr and only when stdin is a terminal, so a piped password leaves no
    // prompt text behind.
    if (IsTerminal(Stream::Input)) {
        std::fprintf(stderr, "Password for %s (signing run %s as %s): ", ask.Account.c_str(),
                     ask.Run.c_str(), ask.Meaning.c_str());
        std::fflush(stderr);
    }
    ask.Password = ReadHidden();
    if (IsTerminal(Stream::Input)) {
        std::fputc('\n', stderr);
    }
    RecordBook book(RecordBook::DefaultFolder(), "zentrix-cli");
    Json signature;
    const Outcome signed_ = SignRun(book, ask, policy, signature);
    // The password's bytes are zeroed right after SignRun and before the records are finished.
    std::memset(ask.Password.data(), 0, ask.Password.size());
    // The records are finished before anything is reported, and a signature record left unwritten
    // outranks whatever SignRun returned.
    const auto unwritten = FinishRecords(book, "zentrix-cli");
    out.Object()["run"] = ask.Run;
    out.Object()["signature"] = signature;
    if (!unwritten.empty()) {
        return out.Print(RecordsFailed,
                         "the signature's record was not written: " + unwritten.front().Reason);
    }
    // The text line is added only on Done; otherwise Print carries SignRun's code and message.
    if (signed_.Code == Done) {
        out.Line(ask.Run, JsonString(signature, "meaning") + " by " + ask.Account +
                              (JsonString(signature, "fullName").empty()
                                   ? std::string()
                                   : " (" + JsonString(signature, "fullName") + ")"));
    }
    return out.Print(signed_.Code, signed_.Message);
}

} // namespace zx
