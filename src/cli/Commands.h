#pragma once
// The commands of bdtag. Each returns the process exit status: 0 when all went well,
// 1 when some file failed, 2 for a usage error.

#include <string>
#include <vector>

namespace bd::cli {

class TConsoleInterface;

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

int ShowCommand(const std::vector<std::string>& args, TConsoleInterface& ui);
int SetCommand(const std::vector<std::string>& args, TConsoleInterface& ui);
int FromNameCommand(const std::vector<std::string>& args, TConsoleInterface& ui);
int RenameCommand(const std::vector<std::string>& args, TConsoleInterface& ui);
int ReportCommand(const std::vector<std::string>& args, TConsoleInterface& ui);
int FixTextCommand(const std::vector<std::string>& args, TConsoleInterface& ui);
int LookupCommand(const std::vector<std::string>& args, TConsoleInterface& ui);
int ConvertCommand(const std::vector<std::string>& args, TConsoleInterface& ui);
int RipCommand(const std::vector<std::string>& args, TConsoleInterface& ui);
int IPodCommand(const std::vector<std::string>& args, TConsoleInterface& ui);
int VKCommand(const std::vector<std::string>& args, TConsoleInterface& ui);
int UndoCommand(const std::vector<std::string>& args, TConsoleInterface& ui);

// Reports a usage error with a pointer to the help.
int UsageError(const std::string& message);

}  // namespace bd::cli
