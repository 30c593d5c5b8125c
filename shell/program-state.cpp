/*
 * Guards the shared site addresses and album selection with one mutex. Each getter returns a copy
 * taken under the lock, so a reader never sees a half-written value.
 */
#include "shell/program-state.h"

namespace app {

ProgramState& ProgramState::instance()
{
    static ProgramState state;
    return state;
}

SiteConfig ProgramState::site() const
{
    std::lock_guard lock(m_mutex);
    return m_site;
}

void ProgramState::setSite(SiteConfig const& site)
{
    std::lock_guard lock(m_mutex);
    m_site = site;
}

CatalogueSelection ProgramState::selection() const
{
    std::lock_guard lock(m_mutex);
    return m_selection;
}

void ProgramState::setSelection(CatalogueSelection const& selection)
{
    std::lock_guard lock(m_mutex);
    m_selection = selection;
}

}  // namespace app
