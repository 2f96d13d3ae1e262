// What the table file operations share: opening an input file, and naming the file once in a message.
// Private to the exchange library.
#pragma once
#include <cstdio>
#include <memory>
#include <string>

namespace exchange {

using TInput = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Opens an input file; what is not a regular file is refused by name. Throws TToolError.
TInput OpenInput(const std::string& fileName);

// An engine message that names the file, once.
std::string NamingFile(const std::string& fileName, const std::string& message);

// The writer's reason, naming the file once.
std::string WriteError(const std::string& fileName, const std::string& reason);

} // namespace exchange
