#include "platform/linux/xkb/CompiledKeymap.h"

#include <QByteArray>
#include <QLoggingCategory>

namespace quillfern::platform::xkb {

namespace {

Q_LOGGING_CATEGORY(uinputKeymapLog, "quillfern.uinput.keymap")

// Null for an empty name, which leaves xkbcommon's default.
const char *nameOrDefault(const QByteArray &name)
{
    return name.isEmpty() ? nullptr : name.constData();
}

} // namespace

CompiledKeymap::CompiledKeymap(const XkbRuleNames &names)
{
    // The names come in whole: xkbcommon must not fill gaps from the
    // environment behind the caller's back.
    m_context.reset(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    if (m_context == nullptr) {
        qCWarning(uinputKeymapLog, "xkbcommon could not make a context");
        return;
    }
    const QByteArray rules = names.rules.toUtf8();
    const QByteArray model = names.model.toUtf8();
    const QByteArray layout = names.layout.toUtf8();
    const QByteArray variant = names.variant.toUtf8();
    const QByteArray options = names.options.toUtf8();
    const xkb_rule_names ruleNames{nameOrDefault(rules), nameOrDefault(model), nameOrDefault(layout),
                                   nameOrDefault(variant), nameOrDefault(options)};
    m_keymap.reset(xkb_keymap_new_from_names(m_context.get(), &ruleNames, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (m_keymap == nullptr) {
        qCWarning(uinputKeymapLog, "no keymap compiles from layout \"%s\" variant \"%s\" model \"%s\" options \"%s\"",
                  layout.constData(), variant.constData(), model.constData(), options.constData());
        return;
    }
    m_state.reset(xkb_state_new(m_keymap.get()));
}

} // namespace quillfern::platform::xkb
