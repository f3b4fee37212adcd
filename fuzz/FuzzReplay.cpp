// A harness as a plain program, for the test build (no libFuzzer): every
// file of the folders named, each input file named, and each value of the
// dictionaries named (.dict, libFuzzer's format) go through the harness's
// property checks once. A dictionary value is tried alone, followed by a few
// trailing bytes (where most harnesses take their choices from) and after a
// zero byte (where some read their options). A
// property that fails aborts, as under the fuzzer; an input that cannot be
// read, or no input at all, fails too.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {
namespace fs = std::filesystem;

struct Input {
    std::string name;   // the file, or the dictionary's value and its tail
    std::string bytes;
};

// The input being replayed, named when a property aborts the run.
const char* g_current = "";

void tellInput(int)
{
    const char* parts[] = {"while replaying ", g_current, "\n"};
    for (const char* p : parts)
        if (write(STDERR_FILENO, p, std::char_traits<char>::length(p)) < 0)
            break;
}

bool readFile(const fs::path& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The quoted values of a dictionary: `"value"` or `name="value"` a line, with
// \\, \" and \xHH escapes; blank lines and # comments skipped. False, with
// the line, for one of another form.
bool readDictionary(const std::string& text, std::vector<std::string>& values, std::string& bad)
{
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        line.erase(0, line.find_first_not_of(" \t\r"));
        line.erase(line.find_last_not_of(" \t\r") + 1);
        if (line.empty() || line[0] == '#')
            continue;
        const size_t open = line.find('"');
        if (open == std::string::npos || line.size() < open + 2 || line.back() != '"') {
            bad = line;
            return false;
        }
        std::string value;
        for (size_t i = open + 1; i + 1 < line.size(); ++i) {
            if (line[i] != '\\') {
                value += line[i];
                continue;
            }
            if (i + 2 >= line.size()) {
                bad = line;
                return false;
            }
            const char e = line[++i];
            if (e == 'x' && i + 2 < line.size() && hexDigit(line[i + 1]) >= 0 && hexDigit(line[i + 2]) >= 0) {
                value += char(hexDigit(line[i + 1]) * 16 + hexDigit(line[i + 2]));
                i += 2;
            } else if (e == '\\' || e == '"') {
                value += e;
            } else {
                bad = line;
                return false;
            }
        }
        values.push_back(value);
    }
    return true;
}
}

int main(int argc, char** argv)
{
    LLVMFuzzerInitialize(&argc, &argv);
    std::vector<Input> inputs;
    for (int i = 1; i < argc; ++i) {
        const fs::path path(argv[i]);
        std::error_code ec;
        std::vector<fs::path> files;
        if (fs::is_directory(path, ec)) {
            for (const fs::directory_entry& e : fs::directory_iterator(path, ec))
                if (e.is_regular_file())
                    files.push_back(e.path());
            std::sort(files.begin(), files.end());
        } else {
            files.push_back(path);
        }
        for (const fs::path& f : files) {
            std::string content;
            if (!readFile(f, content)) {
                std::fprintf(stderr, "%s: cannot be read\n", f.c_str());
                return 1;
            }
            if (f.extension() != ".dict") {
                inputs.push_back({f.string(), std::move(content)});
                continue;
            }
            std::vector<std::string> values;
            std::string bad;
            if (!readDictionary(content, values, bad)) {
                std::fprintf(stderr, "%s: a line that is no value: %s\n", f.c_str(), bad.c_str());
                return 1;
            }
            static const std::string tails[] = {{}, std::string(1, '\0'), "\x01", "\x02", "\xff", "\x01\x01\x01\x01",
                                                "\x7f\xfe\x7f\xfe"};
            for (size_t v = 0; v < values.size(); ++v) {
                const std::string name = f.string() + " value " + std::to_string(v + 1);
                for (size_t t = 0; t < std::size(tails); ++t)
                    inputs.push_back({name + " tail " + std::to_string(t), values[v] + tails[t]});
                // And after a first byte, which some harnesses read their options from.
                inputs.push_back({name + " after a zero byte", std::string(1, '\0') + values[v]});
            }
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "no input to replay\n");
        return 1;
    }
    std::signal(SIGABRT, tellInput);
    for (const Input& in : inputs) {
        g_current = in.name.c_str();
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(in.bytes.data()), in.bytes.size());
    }
    std::printf("%zu inputs replayed\n", inputs.size());
    return 0;
}
