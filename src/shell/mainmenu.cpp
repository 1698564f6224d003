/*
 * Builds the main window's menu bar and toolbar from two static tables and records every action by
 * its object name in m_actions. The menu tree is flattened: each entry's depth places it under the
 * last submenu one level up, and an entry with an empty handler becomes a submenu. Items and
 * buttons are bound by handler name to the openers passed in. One with no registered opener is
 * disabled with the comingSoon text, an unavailable one is disabled with its own reason, and "-"
 * stays enabled but unconnected. Finally, each opener that no table entry names gets a hidden
 * action parented to the menu bar.
 */
#include "mainmenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QToolBar>
#include <QToolButton>

namespace {

// One entry of the menu tree: its depth gives its parent (the last entry one level up).
struct MenuEntry {
    // Zero for the menu bar; an entry may be at most one level deeper than the submenu just before
    // it.
    int depth;
    const char* caption;
    const char* name;
    const char* handler; // empty for a submenu; "-" for an item that does nothing
    bool hidden = false;
    // For an item whose window the program does not have: why it opens nothing. The item is disabled
    // and says so.
    const char* unavailable = nullptr;
};

// Order carries the structure: children must follow their submenu directly, since a later entry at
// the same or lower depth closes it. A hidden submenu hides its entry, so children such as
// "Restaurar copia de seguridad" cannot be reached from the bar.
const MenuEntry kMenu[] = {
    {0, "Alumnado", "MenuItem1", ""},
    {1, "Datos", "MenuItem2", "AAlumnosExecute"},
    {1, "Datos Histórico", "MenuItem3", "DatosHistrico1Click"},
    {1, "Apoyos y refuerzos", "MenuItem6", ""},
    {2, "ASOCIADOS A PROGRAMAS", "MenuItem8", "programasClick", true,
     "Los apoyos asociados a programas no forman parte de este programa: los apoyos y refuerzos se "
     "llevan en «PLANES LOMLOE»."},
    {2, "PLANES LOMLOE", "PLANESLOMLOE1", "PLANESLOMLOE1Click"},
    {1, "Ficha de recogida de datos", "MenuItem9", ""},
    {2, "Del alumnado completa", "MenuItem10", "alucompleClick"},
    {2, "Del alumando reducida", "MenuItem11", "alureduClick"},
    {2, "Elección religión y autorización fotos", "MenuItem12", ""},
    {3, "Una hoja", "MenuItem13", "Unahoja1Click"},
    {3, "Dos hojas", "MenuItem14", "Doshojas1Click"},
    {2, "Elección religión", "MenuItem15", "opcireliClick"},
    {2, "Autorización fotos", "MenuItem16", "SifotosClick"},
    {1, "Listas de alumnos", "MenuItem28", "Listasdelalumnado1Click"},
    {1, "Fichas del alumnado", "MenuItem29", "MenuItem29Click"},
    {1, "Autorización del uso de fotos", "MenuItem30", "MenuItem30Click"},
    {1, "Actividades Extraescolares", "MenuItem36", "-", true},
    {1, "Justificante faltas del alumnado", "MenuItem37", "Justificantefaltasdelalumnado1Click"},
    {0, "Evaluación", "MenuItem63", ""},
    {1, "Primaria", "MenuItem64", ""},
    {2, "Calificación de áreas", "Calificacindeconocimientos1", "BtnEvPriClick"},
    {2, "Introducción de observaciones", "Calificacindeobservaciones1", "Calificacindeobservaciones1Click"},
    {2, "Evaluación individualizada LOMCE", "MenuItem69", "", true},
    {3, "3º Primaria CONSULTAR", "MenuItem72", "N3PrimariaCONSULTAR1Click"},
    {3, "6º Primaria CONSULTAR", "MenuItem73", "N6PrimariaCONSULTAR1Click"},
    {2, "Listado para calificaciones por grupo", "MenuItem76", ""},
    {3, "Por curso y grupo", "MenuItem77", "AListPrim1Execute"},
    {3, "Por grupo", "MenuItem78", "AListPrim2Execute"},
    {2, "Mención honorifica", "Mencinhonorifica1", "Mencinhonorifica1Click", true},
    {2, "Informe Fin de Eapa y Ciclo", "I1", "BtnInfFinalClick"},
    {1, "Infantil", "Infantil3", ""},
    {2, "Calificación de áreas", "Calificacindereas1", "AEvaInfExecute"},
    {2, "Introducción de observaciones", "Introduccindeobservaciones1", "AObsInfExecute"},
    {2, "Informe de evaluación", "infInformeEval", "infInformeEvalClick"},
    {2, "Plantilla para calificaciones", "Informeparacalificaciones1", "Informeparacalificaciones1Click"},
    {1, "Secundaria", "Secundaria1", ""},
    {2, "Calificación de materias", "Calificacindematerias1", "BtnEvSecClick"},
    {2, "Introducción de observaciones", "CalificacindeObservFaltas1", "CalificacindeObservFaltas1Click"},
    {1, "Listado para calificación de competencias", "Listadoparacalificacindecompetencias1",
     "Listadoparacalificacindecompetencias1Click"},
    {1, "Calificación de competencias", "Calificacindecompetencias1", "Calificacindecompetencias1Click"},
    {1, "Faltas de asistencia", "Faltasdeasistencia1", "Faltasdeasistencia1Click"},
    {1, "Fechas de evaluación", "MenuItem96", "MenuItem96Click"},
    {1, "Informes Fin de Ciclo y ETAPA", "InformesFindeCicloyETAPA1", "BtnInfFinalClick"},
    {1, "Estadística de evaluacion", "Estadsticadeevaluacion1", "Estadsticadeevaluacion1Click"},
    {0, "Estadisticas", "MenuItem106", ""},
    {1, "Resultados", "MenuItem109", ""},
    {2, "Por cursos y áreas  PRIMARIA", "MenuItem110", "PorreasPRIMARIA1Click"},
    {2, "Valoración de rendimiento PRIMARIA", "ValoracinderendimientoPRIMARIA2", "-"},
    {2, "Por cursos y materias ESO", "MenuItem111", "-"},
    {2, "Aprobados/Suspensos por etapa y curso", "MenuItem112", "AprobadosSuspensosporetapaycurso1Click"},
    {1, "Sábana de evaluación", "Sbanadeevaluacin1", "Estadsticadeevaluacion1Click"},
    {0, "Datos", "Copiadeseguridad2", "", true},
    {1, "Restaurar copia de seguridad", "Copiadeseguridad3", "Copiadeseguridad3Click"},
    {0, "SALIR", "MenuItem161", "MenuItem161Click"},
};

struct ToolButtonEntry {
    const char* caption;
    const char* name;
    const char* handler;
    // A default-constructed colour is invalid and leaves the button unstyled.
    QColor colour;
};

const ToolButtonEntry kToolBar[] = {
    {"Alumnos", "BtnAlumnos", "AAlumnosExecute", {}},
    {"Listados", "BtnListados", "BtnListadosClick", {}},
    {"Ev. Infantil", "BtnEvInf", "AEvaInfExecute", QColor(216, 244, 187)},
    {"Obs. Infantil", "BtnObsInf", "AObsInfExecute", QColor(216, 244, 187)},
    {"Ev. Primaria", "BtnEvPri", "BtnEvPriClick", QColor(255, 226, 213)},
    {"Obs. Primaria", "BtnObsPri", "BtnObsPriClick", QColor(255, 226, 213)},
    {"Inf. Final Ciclo", "BtnInfFinal", "BtnInfFinalClick", QColor(255, 226, 213)},
    {"Evaluación ESO", "BtnEvSec", "BtnEvSecClick", QColor(234, 242, 242)},
    {"Faltas", "BtnFaltas", "BtnFaltasClick", {}},
    {"Actualizar", "BtnActualizar", "BtnActualizarClick", {}},
    {"SALIR", "BtnSalir", "BtnSalirClick", {}},
};

} // namespace

MainMenu::MainMenu(QMenuBar* menuBar, QToolBar* toolBar, const QHash<QString, Opener>& openers) {
    // Shared by the menu items, toolbar buttons and hidden commands, so all three treat missing
    // openers alike.
    const auto wire = [&openers](QAction* action, const QString& handler) {
        if (handler == u"-")
            return; // shown, does nothing when chosen
        // QHash::value gives an empty std::function for an unknown key, and that converts to
        // false.
        const Opener opener = openers.value(handler);
        if (!opener) {
            action->setEnabled(false);
            action->setToolTip(comingSoon());
            action->setStatusTip(comingSoon());
            return;
        }
        // The action is the context object, so the connection ends with it; the lambda holds its
        // own copy of the opener.
        QObject::connect(action, &QAction::triggered, action, [opener] { opener(); });
    };

    // Submenus open along the current path, the bar's own menu at index 0.
    QList<QMenu*> parents; // parents[d] is the open submenu at depth d
    for (const MenuEntry& entry : kMenu) {
        const QString caption = QString::fromUtf8(entry.caption);
        const QString handler = QString::fromLatin1(entry.handler);
        // Dropping deeper levels closes their submenus. E.g. after "Una hoja" (depth 3) the stack
        // is Alumnado, Ficha de recogida de datos, Elección religión y autorización fotos. Then
        // "Elección religión" (depth 2) cuts it to two and lands in "Ficha de recogida de datos".
        parents.resize(entry.depth);
        QAction* action = nullptr;
        // A submenu is handled through its menuAction, so the hidden flag, object name and
        // m_actions entry below apply to its entry in the parent.
        if (handler.isEmpty()) {
            QMenu* menu = entry.depth == 0 ? menuBar->addMenu(caption) : parents.last()->addMenu(caption);
            menu->setObjectName(QString::fromLatin1(entry.name));
            parents.append(menu);
            action = menu->menuAction();
        } else {
            // Depth-0 items such as "SALIR" sit directly on the menu bar as commands.
            action = entry.depth == 0 ? menuBar->addAction(caption) : parents.last()->addAction(caption);
            // The reason takes precedence: the item stays unconnected even when an opener under
            // its handler name is registered.
            if (entry.unavailable) {
                const QString why = QString::fromUtf8(entry.unavailable);
                action->setEnabled(false);
                action->setToolTip(why);
                action->setStatusTip(why);
            } else {
                wire(action, handler);
            }
        }
        // A submenu's QMenu and its action end up with the same object name.
        action->setObjectName(QString::fromLatin1(entry.name));
        action->setVisible(!entry.hidden);
        // Keyed by object name, so a later entry with the same name would replace an earlier one
        // in the lookup.
        m_actions.insert(action->objectName(), action);
    }

    for (const ToolButtonEntry& entry : kToolBar) {
        // The toolbar owns the action; it is not placed in any menu.
        auto* action = new QAction(QString::fromUtf8(entry.caption), toolBar);
        action->setObjectName(QString::fromLatin1(entry.name));
        wire(action, QString::fromLatin1(entry.handler));
        toolBar->addAction(action);
        // widgetForAction gives the widget addAction just made; the cast is checked before the
        // button is sized or styled.
        auto* button = qobject_cast<QToolButton*>(toolBar->widgetForAction(action));
        if (button) {
            button->setObjectName(QString::fromLatin1(entry.name));
            button->setMinimumHeight(68);
            button->setMinimumWidth(92);
            // colour.name() is "#rrggbb", e.g. QColor(216, 244, 187) gives "#d8f4bb".
            if (entry.colour.isValid())
                button->setStyleSheet(
                    QStringLiteral("QToolButton { background: %1; }").arg(entry.colour.name()));
        }
        m_actions.insert(action->objectName(), action);
    }

    // Openers that no item or button binds keep a hidden command named after their handler, so that
    // whoever shows it (and the tests) can run them.
    QSet<QString> bound;
    // Every table handler counts, including "", "-" and those of unavailable items, so an opener
    // registered under "programasClick" gets no hidden command either.
    for (const MenuEntry& entry : kMenu)
        bound.insert(QString::fromLatin1(entry.handler));
    for (const ToolButtonEntry& entry : kToolBar)
        bound.insert(QString::fromLatin1(entry.handler));
    for (auto it = openers.constBegin(); it != openers.constEnd(); ++it) {
        if (bound.contains(it.key()))
            continue;
        // The menu bar only owns it; it appears nowhere, and its object name and key are the
        // handler name.
        auto* action = new QAction(it.key(), menuBar);
        action->setObjectName(it.key());
        action->setVisible(false);
        // Here the opener is always found, so the action is connected, not disabled.
        wire(action, it.key());
        m_actions.insert(it.key(), action);
    }
}
