#include "EventArguments.h"

#include "protocol/InputEvent.h"

#include <QHash>

#include <cmath>

namespace quillfern::remote {

namespace {

using protocol::InputEvent;
using protocol::InputType;

// Short lower-case words for the gestures typed most often.
const QHash<QString, InputType> &gestureWords()
{
    static const QHash<QString, InputType> words = {
        {QStringLiteral("click"), InputType::click},
        {QStringLiteral("rightclick"), InputType::rightClick},
        {QStringLiteral("doubleclick"), InputType::doubleClick},
        {QStringLiteral("scrollend"), InputType::scrollEnd},
        {QStringLiteral("dragstart"), InputType::dragStart},
        {QStringLiteral("dragend"), InputType::dragEnd},
        {QStringLiteral("lock"), InputType::lockScreen},
        {QStringLiteral("power"), InputType::requestPowerActions},
        {QStringLiteral("playing"), InputType::requestNowPlaying},
    };
    return words;
}

bool isMediaType(InputType type)
{
    switch (type) {
    case InputType::volumeUp:
    case InputType::volumeDown:
    case InputType::playPause:
    case InputType::next:
    case InputType::previous:
    case InputType::stop:
        return true;
    default:
        return false;
    }
}

// Reads the words one event at a time.
class WordReader {
public:
    WordReader(const QStringList &words, QString *error)
        : m_words(words)
        , m_error(error)
    {
    }

    bool atEnd() const { return m_next >= m_words.size(); }
    const QString &peek() const { return m_words.at(m_next); }
    QString take() { return m_words.at(m_next++); }

    std::optional<QString> takeArgument(const QString &command, const char *what)
    {
        if (atEnd()) {
            *m_error = QStringLiteral("'%1' needs %2").arg(command, QLatin1String(what));
            return std::nullopt;
        }
        return take();
    }

    std::optional<double> takeNumber(const QString &command, const char *what)
    {
        const auto word = takeArgument(command, what);
        if (!word)
            return std::nullopt;
        bool ok = false;
        const double value = word->toDouble(&ok);
        if (!ok || !std::isfinite(value)) {
            *m_error = QStringLiteral("'%1' needs %2, not '%3'").arg(command, QLatin1String(what), *word);
            return std::nullopt;
        }
        return value;
    }

    std::optional<InputEvent> takeEvent()
    {
        const QString command = take();
        InputEvent event;
        if (command == QLatin1String("move") || command == QLatin1String("scroll")) {
            event.type = command == QLatin1String("move") ? InputType::move : InputType::scroll;
            event.dx = takeNumber(command, "DX and DY");
            event.dy = event.dx ? takeNumber(command, "DX and DY") : std::nullopt;
            return event.dy ? std::optional(event) : std::nullopt;
        }
        if (command == QLatin1String("type")) {
            event.type = InputType::keystroke;
            event.text = takeArgument(command, "the text to type");
            return event.text ? std::optional(event) : std::nullopt;
        }
        if (command == QLatin1String("open")) {
            event.type = InputType::openLink;
            event.text = takeArgument(command, "a web address");
            return event.text ? std::optional(event) : std::nullopt;
        }
        if (command == QLatin1String("key")) {
            event.type = InputType::keyCode;
            const auto code = takeArgument(command, "a key code");
            bool ok = false;
            event.keyCode = code ? code->toLongLong(&ok) : 0;
            if (!ok) {
                if (code)
                    *m_error = QStringLiteral("'key' needs a whole number, not '%1'").arg(*code);
                return std::nullopt;
            }
            return event;
        }
        if (command == QLatin1String("media")) {
            const auto name = takeArgument(command, "a media key such as playPause");
            const auto type = name ? protocol::inputTypeFromName(name->toStdString()) : std::nullopt;
            if (!type || !isMediaType(*type)) {
                if (name)
                    *m_error = QStringLiteral("'%1' is not a media key (volumeUp, volumeDown, playPause, next, "
                                              "previous, stop)")
                                   .arg(*name);
                return std::nullopt;
            }
            event.type = *type;
            return event;
        }
        if (const auto gesture = gestureWords().find(command); gesture != gestureWords().end()) {
            event.type = *gesture;
            return event;
        }
        if (const auto type = protocol::inputTypeFromName(command.toStdString())) {
            event.type = *type;
            return event;
        }
        *m_error = QStringLiteral("'%1' is not an event").arg(command);
        return std::nullopt;
    }

private:
    const QStringList &m_words;
    QString *m_error;
    qsizetype m_next = 0;
};

} // namespace

std::optional<QList<QByteArray>> messagesFromArguments(const QStringList &words, QString *error)
{
    QList<QByteArray> messages;
    WordReader reader(words, error);
    while (!reader.atEnd()) {
        if (reader.peek().startsWith(QLatin1Char('{'))) {
            messages.append(reader.take().toUtf8());
            continue;
        }
        const auto event = reader.takeEvent();
        if (!event)
            return std::nullopt;
        const auto message = protocol::writeInputEvent(*event);
        if (!message) {
            *error = QStringLiteral("the event cannot be written as JSON");
            return std::nullopt;
        }
        messages.append(*message);
    }
    return messages;
}

} // namespace quillfern::remote
