// Throughput of the FTP engine against a real server.
//   ftp_engine_bench --host H --port P [--user U --password W] [--passive] [--no-mlsd]
//                    (--get REMOTE --out FILE | --put FILE --as REMOTE | --list [DIR])
// Prints "<op> <bytes> bytes <seconds> s <MB/s> MB/s" (MB = 10^6 bytes), or
// "list <lines> lines <seconds> s" (by MLSD when the server offers it,
// unless --no-mlsd), then "maxrss <KiB> KiB", the peak memory of the whole
// process.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "client/ftp/ftp_engine.h"

namespace {

// Holds what ParseOptions reads; a flag that is not given keeps the default here. `remote` is the
// folder for --list and the server path for --get and --put. `local` is the output file for --get
// and the source file for --put. `op` stays empty until --get, --put or --list is seen.
struct Options {
    std::string host = "127.0.0.1";
    int port = 21;
    std::string user = "anonymous";
    std::string password = "bench@";
    bool passive = false;
    bool mlsd = true;
    std::string op;
    std::string remote;
    std::string local;
};

// Returns 2 so that main can return it directly as the exit status for bad arguments.
int Usage()
{
    std::cerr << "usage: ftp_engine_bench --host H --port P [--user U --password W] [--passive] [--no-mlsd]\n"
                 "       (--get REMOTE --out FILE | --put FILE --as REMOTE | --list [DIR])\n";
    return 2;
}

// Reads the flags left to right, and a later flag overrides an earlier one: "--get a --put b" ends
// with op "put".
bool ParseOptions(int argc, char **argv, Options &options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A value counts as present only if a next argument exists and it does not start with
        // "--". So "--list --passive" lists the current folder and still reads --passive, and no
        // value can itself begin with "--".
        const bool hasValue = i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0;
        if (arg == "--passive") {
            options.passive = true;
        } else if (arg == "--no-mlsd") {
            options.mlsd = false;
        } else if (arg == "--list") {
            options.op = "list";
            if (hasValue)
                options.remote = argv[++i];
        } else if (!hasValue) {
            // Every flag still to be matched needs a value, so a missing value fails here, before
            // the flag's name is even checked.
            return false;
        } else if (arg == "--host") {
            options.host = argv[++i];
        } else if (arg == "--port") {
            // std::atoi gives 0 for text that is not a number, and nothing reports it.
            options.port = std::atoi(argv[++i]);
        } else if (arg == "--user") {
            options.user = argv[++i];
        } else if (arg == "--password") {
            options.password = argv[++i];
        } else if (arg == "--get") {
            options.op = "get";
            options.remote = argv[++i];
        } else if (arg == "--out") {
            options.local = argv[++i];
        } else if (arg == "--put") {
            options.op = "put";
            options.local = argv[++i];
        } else if (arg == "--as") {
            options.remote = argv[++i];
        } else {
            return false;
        }
    }
    // Only the op and the local file are checked. "--get x" without --out fails, but "--put f"
    // without --as passes with an empty remote name.
    return !options.op.empty() && (options.op == "list" || !options.local.empty());
}

// Reads ru_maxrss for the whole process, which Linux reports in kilobytes, matching the KiB in the
// printed line.
long PeakMemoryKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char **argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options))
        return Usage();
    TFtpEngine engine;
    engine.Host = options.host;
    engine.Port = options.port;
    engine.UserID = options.user;
    engine.Password = options.password;
    engine.Passive = options.passive;
    engine.UseMlsd = options.mlsd;
    // The same figure that BenchRequest uses as its wait limit.
    engine.TimeOut = 60000;
    long lines = 0;
    // Counts each line the engine hands back while listing; the lambda keeps `lines` by reference,
    // and `lines` lives for all of main.
    engine.OnListItem = [&lines](const std::string &) { ++lines; };
    try {
        engine.Connect();
        // Connecting, setting the transfer type and changing to DIR all happen before the clock
        // starts, so a timed List reads the folder that was entered.
        if (options.op != "list")
            engine.SetTransferType(2);
        else if (!options.remote.empty())
            engine.ChangeDir(options.remote);
        const auto start = std::chrono::steady_clock::now();
        int64_t bytes = 0;
        if (options.op == "get") {
            engine.Download(options.remote, options.local);
            // The byte count comes from the engine's own counters after the transfer, not from the
            // size of the file.
            bytes = engine.BytesReceived();
        } else if (options.op == "put") {
            engine.Upload(options.local, options.remote);
            bytes = engine.BytesSent();
        } else {
            engine.List();
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (options.op == "list")
            std::printf("list %ld lines %.3f s\n", lines, seconds);
        else
            std::printf("%s %lld bytes %.3f s %.1f MB/s\n", options.op.c_str(), static_cast<long long>(bytes), seconds,
                        static_cast<double>(bytes) / 1e6 / seconds);
        // Printed after the timing, so the peak includes the connection and any earlier work.
        std::printf("maxrss %ld KiB\n", PeakMemoryKiB());
        // Reached only when every step worked; an exception from any engine call ends in the catch
        // and exit status 1.
        engine.Disconnect();
    } catch (const std::exception &error) {
        std::cerr << "ftp_engine_bench: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
