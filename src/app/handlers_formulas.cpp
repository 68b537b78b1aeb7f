// Graph 1 built from a function of x, or as the involute of a circle.
#include "app/Form_Glavn.h"

#include "app/controls/ChangeEdit.h"
#include "app/controls/ColorComboBox.h"
#include "app/controls/NumberBox.h"
#include "common/Prompts.h"
#include "formulas/Functions.h"
#include "plot/GraphChart.h"

#include <QComboBox>
#include <QScopeGuard>
#include <QTabWidget>

namespace {

const QString UntouchedTitle = QStringLiteral("Название графика:");

// The count of a number box read from its text, as the build has always done.
int countFromText(const NumberBox &box)
{
    bool ok = false;
    const int n = box.text().trimmed().toInt(&ok);
    if (!ok)
        throw AppError(QStringLiteral("'%1' is not a valid integer value").arg(box.text()));
    return n;
}

} // namespace

void TForm_Glavn::SpeedButton1Click()
{
    const int index = ComboBoxFun->currentIndex();
    if (index < 0) {
        m_prompts->information(QStringLiteral("Вы не выбрали формулу!"));
        throw SilentAbort();
    }
    if (EditНазГрафФор->text() == UntouchedTitle) {
        m_prompts->information(QStringLiteral("Точно название графика такое ?"));
        throw SilentAbort();
    }
    if (index == formulas::InvoluteIndex) {
        // The involute has a builder of its own: bring its tab forward.
        ЗакладкиФормул->setCurrentIndex(1);
        return;
    }
    formulas::FunctionBuild build;
    build.index = index;
    build.count = countFromText(*NE_Колич);
    build.increment = NE_Приращение->floatValue();
    build.k = NE_K->floatValue();
    if (index == formulas::HyperbolaIndex && build.count >= 0 && build.k == 0.0f) {
        m_prompts->information(QStringLiteral("Коэф. К не может быть =0"));
        throw SilentAbort();
    }

    PointStamp stamp;
    stamp.name = EditНазГрафФор->text();
    stamp.opisanie = ПояснКГрафФор->text();
    stamp.color = ColorComboBox2->color();
    float x = NE_X->floatValue();
    // The start X moves on to where the build stopped; the build's step
    // keeps it, so that undo sets it back.
    const QUndoCommand *before = lastStep();
    const auto moveOn = qScopeGuard([&] {
        NE_X->setFloatValue(x);
        if (lastStep() != before)
            keepEditedControls();
    });
    // One command however the build ends: the points built before an error
    // stay, and one undo takes them all back.
    m_document->addPoints(GraphKind::Formula, QStringLiteral("построение графика"), [&](PointList &list) {
        formulas::buildFunction(build, x, [&](double px, double py) {
            stamp.dat = currentPointDate();
            list.insert(FindInsertIndex(list, px), makePoint(px, py, stamp));
        });
    });
}

void TForm_Glavn::ComboBoxFunChange()
{
    if (ComboBoxFun->currentIndex() == formulas::InvoluteIndex)
        ЗакладкиФормул->setCurrentIndex(1);
}

void TForm_Glavn::ПостроитьЭвольвентуClick()
{
    const int index = ComboBoxFun->currentIndex();
    if (index < 0) {
        m_prompts->information(QStringLiteral("Вы не выбрали формулу!"));
        throw SilentAbort();
    }
    if (EditНазГрафФор->text() == UntouchedTitle) {
        m_prompts->information(QStringLiteral("Точно название графика такое ?"));
        throw SilentAbort();
    }
    const int count = countFromText(*NE_количТочЭв);
    PointStamp stamp;
    stamp.formula = ComboBoxFun->itemText(index);
    stamp.name = EditНазГрафФор->text();
    stamp.opisanie = ПояснКГрафФор->text();
    stamp.color = ColorComboBox2->color();
    const float radius = NE_РадОснОкр->floatValue(), step = NE_ШагУгла->floatValue();
    m_document->addPoints(GraphKind::Formula, QStringLiteral("построение эвольвенты"), [&](PointList &list) {
        formulas::buildInvolute(radius, count, step, [&](double px, double py) {
            stamp.dat = currentPointDate();
            const PointRef p = makePoint(px, py, stamp);
            // The same record twice: once by its X, once by its Y compared
            // with the X values.
            list.insert(FindInsertIndex(list, px), p);
            list.insert(FindInsertIndex(list, py), p);
        });
    });
}

void TForm_Glavn::SpeedButton16Click()
{
    SpeedButton6Click(); // the formula graph is graph 1
}

void TForm_Glavn::SpeedButton17Click()
{
    SpeedButton4Click();
}
