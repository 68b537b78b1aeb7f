// Graph 1 built from a function of x, or as the involute of a circle: the
// formula panel builds.
#include "app/Form_Glavn.h"

#include "app/panels/FormulaPanel.h"

#include <QLabel>

void TForm_Glavn::SpeedButton1Click()
{
    m_formula->buildFunction();
}

void TForm_Glavn::ComboBoxFunChange()
{
    m_formula->functionChosen();
}

void TForm_Glavn::ПостроитьЭвольвентуClick()
{
    m_formula->buildInvolute();
}

void TForm_Glavn::ПостроитьСвоюФормулуClick()
{
    LabelСостояния->clear();
    const QString done = m_formula->buildTypedFormula();
    LabelСостояния->setText(done);
    LabelСостояния->setToolTip(done);
}

void TForm_Glavn::ComboBoxВидФормулыChange()
{
    m_formula->typedKindChosen();
}

void TForm_Glavn::SpeedButton16Click()
{
    SpeedButton6Click(); // the formula graph is graph 1
}

void TForm_Glavn::SpeedButton17Click()
{
    SpeedButton4Click();
}
