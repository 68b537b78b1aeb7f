// Graph 1 built from a function of x, or as the involute of a circle.
#include "app/Form_Glavn.h"

#include "app/controls/ChangeEdit.h"
#include "app/controls/ColorComboBox.h"
#include "app/controls/NumberBox.h"
#include "common/Prompts.h"
#include "formulas/Functions.h"
#include "plot/GraphChart.h"

#include <QComboBox>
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

// Refills graph 1 however the build it guards ends, so that the chart always
// shows the list, also after a build stopped part-way by an error.
struct RedrawGraph1OnExit {
    TForm_Glavn &window;
    ~RedrawGraph1OnExit() { window.RedrawGraph1(); }
};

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

    const QString title = EditНазГрафФор->text();
    const QString explanation = ПояснКГрафФор->text();
    const qint32 colour = ColorComboBox2->color();
    RedrawGraph1OnExit redraw{*this};
    float x = NE_X->floatValue();
    try {
        formulas::buildFunction(build, x, [&](double px, double py) {
            auto p = std::make_shared<TPointG>();
            p->Koordin_X = px;
            p->Koordin_Y = py;
            p->Dat = currentPointDate();
            p->Name_Grafika = title;
            p->Opisanie = explanation;
            p->Cvet = colour;
            PointList1.insert(FindInsertIndex(PointList1, px), p);
        });
    } catch (...) {
        NE_X->setFloatValue(x);
        throw;
    }
    NE_X->setFloatValue(x);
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
    const QString formula = ComboBoxFun->itemText(index);
    const QString title = EditНазГрафФор->text();
    const QString explanation = ПояснКГрафФор->text();
    const qint32 colour = ColorComboBox2->color();
    RedrawGraph1OnExit redraw{*this};
    formulas::buildInvolute(NE_РадОснОкр->floatValue(), count, NE_ШагУгла->floatValue(),
                            [&](double px, double py) {
                                auto p = std::make_shared<TPointG>();
                                p->Koordin_X = px;
                                p->Koordin_Y = py;
                                p->Dat = currentPointDate();
                                p->Name_Grafika = title;
                                p->Формула = formula;
                                p->Opisanie = explanation;
                                p->Cvet = colour;
                                // The same record twice: once by its X, once
                                // by its Y compared with the X values.
                                PointList1.insert(FindInsertIndex(PointList1, px), p);
                                PointList1.insert(FindInsertIndex(PointList1, py), p);
                            });
}

void TForm_Glavn::SpeedButton16Click()
{
    deleteSelectedPoint(PointList1, График1);
}

void TForm_Glavn::SpeedButton17Click()
{
    clearGraph(PointList1, График1);
}
