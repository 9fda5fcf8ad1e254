// Verify and unpack of one 256 MiB archive of mixed files, as a download does it (each 8 MiB piece
// hashed and fed to the whole-archive hash, written, the file flushed, then the checked extraction),
// against `sha256sum` of the archive followed by `bsdtar -x` of it, side by side in one run.
// Prints both times and the throughput ratio (ours over the baseline; the aim is at least 0.8).

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "catalog/ArchiveExtractor.h"
#include "catalog/DeliveryFiles.h"
#include "catalog/LiveCatalog.h"
#include "catalog/Sha256.h"

namespace {

namespace fs = std::filesystem;
using namespace snoozle;
using Clock = std::chrono::steady_clock;

// The cut used in main and in ours alike: chunks[i] is the hash of the bytes from i * pieceBytes
// on, so both loops must step by this same size or the piece check aborts.
constexpr size_t pieceBytes = 8 * 1024 * 1024;
// A threshold on bytes written, not an exact size: it is tested before each file is added, so the
// archive ends somewhat past it.
constexpr size_t archiveTarget = 256u * 1024 * 1024;

// Mixed files: incompressible noise, repetitive text and small files, deflated.
void writeArchive(const fs::path& zip) {
    archive* writer = archive_write_new();
    archive_write_set_format_zip(writer);
    archive_write_open_filename(writer, zip.c_str());
    // The fixed seed gives the same sizes and noise on every run, which keeps separate runs
    // comparable.
    std::mt19937_64 random(7);
    size_t index = 0;
    while (archive_filter_bytes(writer, -1) < la_int64_t(archiveTarget)) {
        const int kind = int(index % 3);
        // Noise files get 1 MiB to just under 4 MiB, text files 256 KiB to just under 2.25 MiB,
        // small files 1024 to 17407 bytes.
        const size_t size = kind == 0 ? (1 << 20) + random() % (3 << 20) : kind == 1 ? (256 << 10) + random() % (2 << 20) : 1024 + random() % 16384;
        std::string data(size, '\0');
        if (kind == 1) {
            static const std::string words = "the lid closes over a velvet curtain of light and shade ";
            // With 56 characters in words, i * 7 visits 8 positions and repeats; i / 97 shifts
            // them by one every 97 bytes, so index 96 reads position 0 and index 97 position 8.
            for (size_t i = 0; i < size; ++i) data[i] = words[(i * 7 + i / 97) % words.size()];
        } else {
            // Fills whole 8-byte words only, so the copy stays inside data; a tail of up to 7
            // bytes keeps its zeros.
            for (size_t i = 0; i + 8 <= size; i += 8) {
                const uint64_t value = random();
                std::memcpy(&data[i], &value, 8);
            }
        }
        archive_entry* entry = archive_entry_new();
        const std::string name = "Included/folder" + std::to_string(index % 17) + "/file" + std::to_string(index);
        archive_entry_set_pathname(entry, name.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, la_int64_t(size));
        archive_write_header(writer, entry);
        archive_write_data(writer, data.data(), data.size());
        archive_entry_free(entry);
        ++index;
    }
    // Closing writes the zip's central directory, so the file is complete only after this.
    archive_write_close(writer);
    archive_write_free(writer);
}

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Returns seconds. The archive is already in memory and the old folder is removed before the clock
// starts, so neither is timed.
double ours(const std::string& archive, const std::vector<std::string>& chunks, const std::string& sha,
            const fs::path& work) {
    fs::remove_all(work);
    fs::create_directories(work);
    const auto start = Clock::now();
    {
        delivery::AppendFile file(work / "public.zip");
        Sha256 whole;
        for (size_t i = 0; i < chunks.size(); ++i) {
            const char* piece = archive.data() + i * pieceBytes;
            // The last piece may be short: 260 MiB makes 33 pieces, the last of 4 MiB. There is
            // one chunk per started piece, so the subtraction can't wrap.
            const size_t size = std::min(pieceBytes, archive.size() - i * pieceBytes);
            // Each piece is checked before it is appended, so a mismatch aborts before its bytes
            // reach the file.
            if (Sha256::hexOf(piece, size) != chunks[i]) std::abort();
            file.append(piece, size);
            whole.add(piece, size);
        }
        if (LiveCatalog::hex(whole.finish()) != sha) std::abort();
        file.flush();
    }
    ArchiveExtractor::extract(work / "public.zip", work / "Resources");
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Returns the child's exit code, 127 when the program can't be executed, or -1 when a signal ended
// it; baseline takes anything but 0 as a reason to abort.
int run(const std::vector<std::string>& arguments) {
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv;
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        // Only standard output is discarded; error messages from the tools still show.
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double baseline(const fs::path& zip, const fs::path& work) {
    fs::remove_all(work);
    // bsdtar changes into the -C folder, which must therefore exist beforehand.
    fs::create_directories(work / "Resources");
    const auto start = Clock::now();
    if (run({"sha256sum", zip.string()}) != 0) std::abort();
    if (run({"bsdtar", "-x", "-f", zip.string(), "-C", (work / "Resources").string()}) != 0) std::abort();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main() {
    char pattern[] = "/tmp/snoozle-catalog-bench-XXXXXX";
    const fs::path dir = ::mkdtemp(pattern);
    const fs::path zip = dir / "archive.zip";
    writeArchive(zip);
    const std::string archive = readAll(zip);
    std::vector<std::string> chunks;
    for (size_t at = 0; at < archive.size(); at += pieceBytes) {
        chunks.push_back(Sha256::hexOf(archive.data() + at, std::min(pieceBytes, archive.size() - at)));
    }
    const std::string sha = Sha256::hexOf(archive.data(), archive.size());
    std::printf("archive: %.1f MiB in %zu pieces\n", double(archive.size()) / (1 << 20), chunks.size());

    // The fastest of three rounds counts, as the one least disturbed by other load; the huge start
    // value gives way to the first result.
    double best = 1e9, bestBaseline = 1e9;
    for (int round = 0; round < 3; ++round) {
        bestBaseline = std::min(bestBaseline, baseline(zip, dir / "baseline"));
        best = std::min(best, ours(archive, chunks, sha, dir / "ours"));
    }
    const double mib = double(archive.size()) / (1 << 20);
    std::printf("ours (hash pieces, write, fsync, checked extraction): %.3f s, %.0f MiB/s\n", best, mib / best);
    std::printf("sha256sum + bsdtar -x:                               %.3f s, %.0f MiB/s\n", bestBaseline,
                mib / bestBaseline);
    // Both times cover the same bytes, so the throughput ratio is the inverse time ratio: 1.0 s
    // for the baseline against 1.25 s for ours prints 0.80x.
    std::printf("throughput ratio (ours / baseline): %.2fx (aim: at least 0.8x)\n", bestBaseline / best);
    fs::remove_all(dir);
    return 0;
}
