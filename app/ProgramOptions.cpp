#include "app/ProgramOptions.h"

#include "res/version/ProgramVersion.h"
#include "res/version/VersionBlockReader.h"

#include <QCommandLineParser>
#include <QStringList>

#include <optional>
#include <span>

namespace {

const QString kRestart = QStringLiteral("restart");
const QString kSsidHex = QStringLiteral("ssid-hex");
const QString kKeyStdin = QStringLiteral("key-stdin");

ProgramOptions Mistake(const QString& text) {
    ProgramOptions options;
    options.mode = ProgramOptions::Mode::Mistake;
    options.mistake = text;
    return options;
}

// An argument as Qt sees it. Bytes that are not UTF-8 become replacement characters,
// which is why the SSID is taken from the raw argument afterwards.
QString Decoded(const std::string& argument) {
    return QString::fromLocal8Bit(argument.data(), static_cast<qsizetype>(argument.size()));
}

// The raw bytes of the argument the parser read `value` of --restart from: the one after
// "--restart" or the part after "--restart=". An SSID is bytes, and a network's name
// need not be UTF-8 ("Caf\xE9"); the decoded text would have lost them.
std::string RawRestartValue(const std::vector<std::string>& arguments, const QString& value) {
    const std::string inline_ = "--" + kRestart.toStdString() + "=";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--")
            break;
        if (argument.starts_with(inline_) && Decoded(argument.substr(inline_.size())) == value)
            return argument.substr(inline_.size());
        if (argument == "--" + kRestart.toStdString() && i + 1 < arguments.size() &&
            Decoded(arguments[i + 1]) == value)
            return arguments[i + 1];
    }
    return value.toStdString();
}

bool IsHexDigits(const QString& text) {
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    }
    return true;
}

std::optional<QString> SsidProblem(const std::string& ssid) {
    if (ssid.empty())
        return QStringLiteral("The SSID is empty.");
    if (ssid.size() > kMaxSsidBytes)
        return QStringLiteral("The SSID is %1 bytes long; an SSID has at most %2 bytes.")
            .arg(ssid.size())
            .arg(kMaxSsidBytes);
    return std::nullopt;
}

} // namespace

ProgramOptions ProgramOptions::Parse(const std::vector<std::string>& arguments) {
    QCommandLineParser parser;
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("V"), QStringLiteral("version")});
    const QCommandLineOption restart(kRestart, QString(), QStringLiteral("SSID"));
    const QCommandLineOption ssidHex(kSsidHex, QString(), QStringLiteral("HEX"));
    const QCommandLineOption keyStdin(kKeyStdin);
    parser.addOptions({help, version, restart, ssidHex, keyStdin});

    QStringList decoded{QStringLiteral("tolvane")};
    for (const std::string& argument : arguments)
        decoded << Decoded(argument);
    if (!parser.parse(decoded))
        return Mistake(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return Mistake(QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first()));

    ProgramOptions options;
    if (parser.isSet(help)) {
        options.mode = Mode::Help;
        return options;
    }
    if (parser.isSet(version)) {
        options.mode = Mode::Version;
        return options;
    }
    for (const QString& name : {kRestart, kSsidHex}) {
        if (parser.values(name).size() > 1)
            return Mistake(QStringLiteral("--%1 is given more than once.").arg(name));
    }
    if (parser.isSet(restart) && parser.isSet(ssidHex))
        return Mistake(QStringLiteral("Give the SSID once: --restart SSID or --ssid-hex HEX."));
    if (!parser.isSet(restart) && !parser.isSet(ssidHex)) {
        if (parser.isSet(keyStdin))
            return Mistake(QStringLiteral("--key-stdin goes with --restart or --ssid-hex."));
        return options; // no arguments: the window
    }

    if (parser.isSet(restart)) {
        options.ssid = RawRestartValue(arguments, parser.value(restart));
    } else {
        const QString hex = parser.value(ssidHex);
        if (hex.isEmpty() || hex.size() % 2 != 0 || !IsHexDigits(hex))
            return Mistake(QStringLiteral("--ssid-hex wants two hexadecimal digits per byte of the SSID."));
        options.ssid = QByteArray::fromHex(hex.toLatin1()).toStdString();
    }
    if (const std::optional<QString> problem = SsidProblem(options.ssid))
        return Mistake(*problem);
    options.mode = Mode::Restart;
    options.keyFromStandardInput = parser.isSet(keyStdin);
    return options;
}

QString UsageLine() {
    return QStringLiteral(
        "Usage: tolvane [--restart SSID | --ssid-hex HEX] [--key-stdin] [--help] [--version]");
}

QString HelpText() {
    return UsageLine() + QStringLiteral(R"(

Restarts the Wi-Fi and reconnects a chosen network. Without options it opens its
window; with --restart it runs the same restart without a window, writes the same
log, prints one line per step and the result, and ends with the status below.

Options:
  --restart SSID  Restart the Wi-Fi and reconnect the network SSID (its bytes as
                  given, at most 32). The key is the one saved for the SSID.
  --ssid-hex HEX  The same, with the SSID as two hexadecimal digits per byte, for
                  bytes a shell cannot carry (41004243 is "A", a zero byte, "BC").
  --key-stdin     Read the key from standard input, up to the first line feed,
                  instead of using the saved one; it is saved as the window saves
                  it. A key is never taken from the command line or the environment.
  -h, --help      Print this help and end.
  -V, --version   Print the version, as the About box shows it, and end.

Exit status:
  0  the network is back, and the internet reachable or its state unknown
  1  the network is not back, or back without the internet
  2  bad input: an unknown option, an SSID over 32 bytes, a key the network cannot
     take, no key saved or given for a secured network
  3  the program is already running (its window or another restart); nothing done
  5  NetworkManager refused
)");
}

QString VersionText() {
    // The file's own block, as the About box reads it; the compiled-in one where the
    // file cannot be read.
    const std::span<const std::uint8_t> embedded = CProgramVersion::EmbeddedBlock();
    const QByteArray block = CProgramVersion::ReadFromExecutable(QStringLiteral("/proc/self/exe"))
                                 .value_or(QByteArray(reinterpret_cast<const char*>(embedded.data()),
                                                      static_cast<qsizetype>(embedded.size())));
    const CVersionBlockReader reader(std::span(reinterpret_cast<const std::uint8_t*>(block.constData()),
                                               static_cast<std::size_t>(block.size())));
    const std::optional<VersionTranslation> translation = reader.QueryTranslation();
    const auto field = [&](const char* name) {
        if (!translation)
            return QString();
        return QString::fromStdString(
            reader.QueryText(CVersionBlockReader::StringPath(*translation, name)).value_or(""));
    };
    return QStringLiteral("%1 %2\n%3 (file version %4)\n%5\n")
        .arg(field("InternalName"), field("ProductVersion"), field("FileDescription"), field("FileVersion"),
             field("LegalCopyright"));
}
