// vrs: the command-line client of the Varenstar SDK.
#include <exception>
#include <iostream>

#include "CaptureCommand.h"
#include "CommandLine.h"
#include "CoolCommand.h"
#include "InfoCommand.h"
#include "ListCommand.h"
#include "VersionCommand.h"
#include "VideoCommand.h"

namespace {

// Hands the parsed arguments to the one command they name and passes its Status back unchanged, so
// `main` alone turns a result into an exit code.
vrs::cli::Status run(const vrs::cli::CommandLine& line) {
    using vrs::cli::CommandLine;
    switch (line.command()) {
        case CommandLine::Command::List:
            return vrs::cli::ListCommand::run(line.json());
        case CommandLine::Command::Version:
            return vrs::cli::VersionCommand::run();
        case CommandLine::Command::Info:
            return vrs::cli::InfoCommand::run(line.infoCamera(), line.json());
        case CommandLine::Command::Capture:
            return vrs::cli::CaptureCommand::run(line.capture());
        case CommandLine::Command::Video:
            return vrs::cli::VideoCommand::run(line.video());
        case CommandLine::Command::Cool:
            return vrs::cli::CoolCommand::run(line.cool());
    }
    // Reached only when `command()` holds a value that no case names. Having no `default` lets a
    // compiler warn when a new enumerator is left out above.
    return vrs::cli::Status::failure("unknown command", vrs::cli::Status::kUsage);
}

}  // namespace

int main(int argc, char** argv) {
    vrs::cli::CommandLine line;
    // A value from `parse` ends the program with that exit code before any command runs; an empty
    // result means there is a command to carry out.
    if (const auto exitCode = line.parse(argc, argv, std::cout, std::cerr)) return *exitCode;
    try {
        return run(line).report();
    } catch (const std::exception& e) {  // allocation of a frame buffer, in practice
        // The exception becomes a Status as well, so it leaves through the same `report()` as an
        // ordinary failure.
        return vrs::cli::Status::failure(e.what()).report();
    }
}
