// A stand-in for libFuzzer's own main in the ordinary builds: each file named on the
// command line (or each file of a folder named there) goes once through the target,
// so the targets keep compiling with the code they drive and the committed corpus
// keeps passing in every test run, sanitizers included. A broken invariant aborts,
// as under libFuzzer.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

bool replay(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return false;
    }
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    LLVMFuzzerInitialize(&argc, &argv);
    int inputs = 0;
    bool readable = true;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path named(argv[i]);
        if (!std::filesystem::is_directory(named)) {
            readable = replay(named) && readable;
            ++inputs;
            continue;
        }
        for (const auto& entry : std::filesystem::directory_iterator(named)) {
            if (!entry.is_regular_file()) continue;
            readable = replay(entry.path()) && readable;
            ++inputs;
        }
    }
    std::printf("%d inputs replayed\n", inputs);
    // An empty corpus proves nothing: say so rather than pass.
    return readable && inputs > 0 ? 0 : 1;
}
