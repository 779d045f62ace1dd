#include "Corpus.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

const char* const words[] = {"the", "function", "returns", "value", "error", "file", "test", "build", "src", "main",
                             "const", "auto", "result", "=", "{", "}", "if", "else", "for", "while", "return",
                             "std::string", "int", "path", "config", "update", "fixed", "line", "column", "warning"};

class Writer {
public:
    explicit Writer(std::uint64_t seed) : m_random(seed) {}

    std::uint64_t number(std::uint64_t low, std::uint64_t high)
    {
        return std::uniform_int_distribution<std::uint64_t>(low, high)(m_random);
    }

    std::string id(int length)
    {
        static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        std::string s;
        for (int i = 0; i < length; ++i)
            s += alphabet[number(0, 61)];
        return s;
    }

    std::string uuid()
    {
        static const char hex[] = "0123456789abcdef";
        std::string s;
        for (int i = 0; i < 36; ++i)
            s += (i == 8 || i == 13 || i == 18 || i == 23) ? '-' : hex[number(0, 15)];
        return s;
    }

    // JSON string content (already escaped) of about n bytes: code-like text with escapes.
    std::string text(std::size_t n)
    {
        std::string s;
        s.reserve(n + 32);
        while (s.size() < n) {
            s += words[number(0, std::size(words) - 1)];
            const auto r = number(0, 19);
            s += r == 0 ? "\\n" : r == 1 ? "\\\"" : r == 2 ? "\\t" : " ";
        }
        return s;
    }

    std::string timestamp(std::uint64_t second)
    {
        const std::uint64_t base = 1735689600; // 2025-01-01T00:00:00Z
        const std::time_t t = std::time_t(base + second);
        std::tm tm{};
        gmtime_r(&t, &tm);
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                      tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, int(number(0, 999)));
        return buffer;
    }

private:
    std::mt19937_64 m_random;
};

void writeFile(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0)
        throw std::runtime_error("cannot write " + path);
}

// Sizes of the parts of a file, by shape.
struct Shape {
    std::uint64_t replyText[2];  // bytes of a reply's text
    std::uint64_t toolText[2];   // bytes of a tool output
    bool heavy = false;
};

Shape shapeOf(CorpusShape shape)
{
    if (shape == CorpusShape::heavy)
        return {{250, 1100}, {100, 2600}, true};
    return {{700, 2600}, {200, 6000}, false};
}

// How many lines a Claude reply is written as: Claude Code 2.1 writes each content block
// (thinking, text, each tool call) as a line of its own; about two thirds of real replies
// take several.
int copiesOf(Writer& w, const Shape& shape)
{
    if (shape.heavy)
        return w.number(0, 4) == 0 ? 1 : int(w.number(2, 4));
    return w.number(0, 2) == 0 ? 1 : int(w.number(2, 4));
}

std::string claudeFile(Writer& w, const Shape& shape, std::uint64_t target, std::uint64_t& second, Corpus& corpus)
{
    static const char* const models[] = {"claude-sonnet-4-5-20250929", "claude-opus-4-1-20250805", "claude-haiku-4-5-20251001"};
    const std::string session = w.uuid();
    const std::string head = R"({"parentUuid":")" + w.uuid() + R"(","isSidechain":false,"userType":"external","cwd":"/home/dev/project","sessionId":")"
                             + session + R"(","version":"2.1.3","gitBranch":"main",)";
    std::string out;
    out.reserve(target + 8192);
    while (out.size() < target) {
        // An assistant reply as Claude Code 2.1 writes it: one line per content block, each of
        // 1-3 KiB, all with the reply's id, input and cache counts; the output so far grows
        // from line to line and only the last line holds the reply's whole output.
        const std::string msg = "msg_01" + w.id(22);
        const std::string request = "req_011C" + w.id(20);
        const char* model = models[w.number(0, 2)];
        const int copies = copiesOf(w, shape);
        const std::string input = std::to_string(w.number(1, 50));
        const std::string cacheWrite = std::to_string(w.number(0, 5000));
        const std::string cacheRead = std::to_string(w.number(1000, 150000));
        const std::string cacheWrite1h = std::to_string(w.number(0, 5000));
        const std::uint64_t output = w.number(20, 2000);
        for (int c = 0; c < copies; ++c) {
            static const char* const blocks[] = {"thinking", "text", "tool_use"};
            const char* block = copies == 1 ? "text" : blocks[std::min(c, 2)];
            const std::string blockText = w.text(w.number(shape.replyText[0], shape.replyText[1]));
            const std::string content = std::string(block) == "thinking"
                ? R"({"type":"thinking","thinking":")" + blockText + R"(","signature":"Eu8B)" + w.id(40) + R"("})"
                : std::string(block) == "tool_use"
                ? R"({"type":"tool_use","id":"toolu_01)" + w.id(22) + R"(","name":"Bash","input":{"command":")" + blockText + R"("}})"
                : R"({"type":"text","text":")" + blockText + R"("})";
            const std::uint64_t outputSoFar = c + 1 == copies ? output : std::min<std::uint64_t>(output, 10);
            out += head;
            out += R"("message":{"model":")" + std::string(model) + R"(","id":")" + msg + R"(","type":"message","role":"assistant","content":[)"
                   + content + R"(],"stop_reason":null,"stop_sequence":null,"usage":{"input_tokens":)" + input
                   + R"(,"cache_creation_input_tokens":)" + cacheWrite + R"(,"cache_read_input_tokens":)" + cacheRead
                   + R"(,"cache_creation":{"ephemeral_5m_input_tokens":0,"ephemeral_1h_input_tokens":)" + cacheWrite1h
                   + R"(},"output_tokens":)" + std::to_string(outputSoFar) + R"(,"service_tier":"standard"}},"requestId":")"
                   + request + R"(","type":"assistant","uuid":")" + w.uuid() + R"(","timestamp":")" + w.timestamp(second) + "\"}\n";
            ++corpus.lines;
        }
        corpus.claudeOutput += output;
        ++corpus.claudeReplies;
        second += w.number(1, 60);
        // Tool output of 0.2-6 KiB, once or twice.
        for (auto n = w.number(1, 2); n > 0; --n) {
            out += head;
            out += R"("type":"user","message":{"role":"user","content":[{"tool_use_id":"toolu_01)" + w.id(22)
                   + R"(","type":"tool_result","content":")" + w.text(w.number(shape.toolText[0], shape.toolText[1])) + R"("}]},"uuid":")" + w.uuid()
                   + R"(","timestamp":")" + w.timestamp(second) + "\"}\n";
            ++corpus.lines;
        }
        // Between turns Claude Code 2.1 notes how long the turn took and the stop hooks it ran.
        if (w.number(0, 2) == 0) {
            out += head;
            out += R"("type":"system","subtype":"turn_duration","durationMs":)" + std::to_string(w.number(2000, 400000))
                   + R"(,"uuid":")" + w.uuid() + R"(","timestamp":")" + w.timestamp(second) + "\"}\n";
            out += head;
            out += R"("type":"system","subtype":"stop_hook_summary","hookCount":0,"hookInfos":[],"hookErrors":[],"preventedContinuation":false,"stopReason":"","hasOutput":false,"level":"suggestion","uuid":")"
                   + w.uuid() + R"(","timestamp":")" + w.timestamp(second) + "\"}\n";
            corpus.lines += 2;
        }
    }
    return out;
}

std::string codexFile(Writer& w, const Shape& shape, std::uint64_t target, std::uint64_t& second, Corpus& corpus)
{
    std::string out;
    out.reserve(target + 8192);
    out += R"({"timestamp":")" + w.timestamp(second) + R"(","type":"session_meta","payload":{"id":")" + w.uuid()
           + R"(","cwd":"/home/dev/project","originator":"codex_cli_rs","cli_version":"0.46.0"}})" "\n";
    ++corpus.lines;
    std::uint64_t input = 0, cached = 0, output = 0;
    while (out.size() < target) {
        out += R"({"timestamp":")" + w.timestamp(second) + R"(","type":"turn_context","payload":{"cwd":"/home/dev/project","approval_policy":"on-request","model":"gpt-5.5","effort":"medium","summary":"auto"}})" "\n";
        ++corpus.lines;
        for (auto n = w.number(1, 4); n > 0; --n) {
            out += R"({"timestamp":")" + w.timestamp(second) + R"(","type":"response_item","payload":{"type":"function_call_output","call_id":"call_)"
                   + w.id(24) + R"(","output":")" + w.text(w.number(shape.toolText[0], shape.toolText[1])) + R"("}})" "\n";
            const std::uint64_t in = w.number(2000, 60000), ca = w.number(0, in), ou = w.number(10, 3000);
            input += in;
            cached += ca;
            output += ou;
            out += R"({"timestamp":")" + w.timestamp(second) + R"(","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":)"
                   + std::to_string(input) + R"(,"cached_input_tokens":)" + std::to_string(cached) + R"(,"output_tokens":)"
                   + std::to_string(output) + R"(,"reasoning_output_tokens":0,"total_tokens":)" + std::to_string(input + output)
                   + R"(},"last_token_usage":{"input_tokens":)" + std::to_string(in) + R"(,"cached_input_tokens":)" + std::to_string(ca)
                   + R"(,"output_tokens":)" + std::to_string(ou) + R"(,"reasoning_output_tokens":0,"total_tokens":)" + std::to_string(in + ou)
                   + R"(},"model_context_window":272000},"rate_limits":null}})" "\n";
            corpus.lines += 2;
            second += w.number(1, 60);
        }
    }
    return out;
}

} // namespace

Corpus generateCorpus(const CorpusOptions& options)
{
    Writer w(options.seed);
    const Shape shape = shapeOf(options.shape);
    Corpus corpus;
    const std::uint64_t perFile = options.totalBytes / std::uint64_t(options.files);
    std::uint64_t second = 0;
    for (int i = 0; i < options.files; ++i) {
        // Sizes spread from a tenth to about twice the average.
        const std::uint64_t target = w.number(perFile / 10, perFile * 19 / 10);
        const bool codex = shape.heavy ? i % 16 >= 11 : i % 5 == 4;
        std::string path;
        if (codex) {
            const std::string uuid = w.uuid();
            path = options.home + "/.codex/sessions/2025/0" + std::to_string(1 + i % 9) + "/" + std::to_string(10 + i % 18)
                   + "/rollout-2025-01-01T00-00-00-" + uuid + ".jsonl";
        } else {
            path = options.home + "/.claude/projects/-home-dev-project" + std::to_string(i % 40) + "/" + w.uuid() + ".jsonl";
        }
        const std::string bytes = codex ? codexFile(w, shape, target, second, corpus) : claudeFile(w, shape, target, second, corpus);
        writeFile(path, bytes);
        corpus.files.push_back(path);
        corpus.bytes += bytes.size();
    }
    return corpus;
}
