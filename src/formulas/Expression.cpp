#include "formulas/Expression.h"

#include <muParser.h>

#include <cmath>
#include <limits>
#include <optional>

namespace formulas {

namespace {

// muparser's own "_pi" and "_e" stay; these are the names people type.
constexpr double Pi = 3.141592653589793;
constexpr double E = 2.718281828459045;

// The name muparser knows the variable by (φ is typed as φ or as phi).
const char *parserVariable(CurveKind kind)
{
    switch (kind) {
    case CurveKind::Function:
        return "x";
    case CurveKind::Parametric:
        return "t";
    case CurveKind::Polar:
        return "phi";
    }
    return "x";
}

// The left side a user may type in front of the expression ("y = x^2").
QString leftSide(CurveKind kind, CurveField field)
{
    if (kind == CurveKind::Parametric)
        return field == CurveField::Second ? QStringLiteral("y") : QStringLiteral("x");
    return kind == CurveKind::Polar ? QStringLiteral("r") : QStringLiteral("y");
}

QString fieldTitle(CurveKind kind, CurveField field)
{
    switch (field) {
    case CurveField::From:
        return QStringLiteral("Начало промежутка «От:»");
    case CurveField::To:
        return QStringLiteral("Конец промежутка «До:»");
    case CurveField::Second:
        return QStringLiteral("Формула y(t)");
    case CurveField::First:
        break;
    }
    return QStringLiteral("Формула %1(%2)").arg(leftSide(kind, field), variableName(kind));
}

bool isRange(CurveField field)
{
    return field == CurveField::From || field == CurveField::To;
}

// Where the expression starts: past a typed left side "y =" (not "y ==").
qsizetype bodyStart(const QString &text, const QString &left)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    if (!text.mid(i).startsWith(left))
        return 0;
    i += left.size();
    while (i < text.size() && text[i].isSpace())
        ++i;
    if (i < text.size() && text[i] == QLatin1Char('=') && (i + 1 == text.size() || text[i + 1] != QLatin1Char('=')))
        return i + 1;
    return 0;
}

// The expression as muparser reads it, and for every byte of it the
// character of the typed text it came from (one more entry for the end).
struct Translated {
    std::string text;
    std::vector<qsizetype> at;
};

[[noreturn]] void fail(CurveKind kind, CurveField field, qsizetype position, qsizetype length, const QString &what)
{
    throw ExpressionError(QStringLiteral("%1, символ %2: %3").arg(fieldTitle(kind, field)).arg(position + 1).arg(what),
        field, position, length);
}

bool isDigit(const QString &text, qsizetype i)
{
    return i >= 0 && i < text.size() && text[i].isDigit() && text[i].unicode() < 128;
}

// The decimal comma (a comma between two digits) becomes a point, ";" an
// argument separator, φ the name phi, the minus sign U+2212 a minus. Any
// other character outside ASCII is refused here, with its place.
Translated translate(const QString &typed, CurveKind kind, CurveField field)
{
    Translated out;
    out.text.reserve(size_t(typed.size()));
    const qsizetype start = isRange(field) ? 0 : bodyStart(typed, leftSide(kind, field));
    auto put = [&](const char *s, qsizetype from) {
        for (; *s; ++s) {
            out.text.push_back(*s);
            out.at.push_back(from);
        }
    };
    for (qsizetype i = 0; i < typed.size(); ++i) {
        const QChar c = typed[i];
        if (i < start) {
            put(" ", i); // the left side: blanks keep the places
        } else if (c == QLatin1Char(',') && isDigit(typed, i - 1) && isDigit(typed, i + 1)) {
            put(".", i);
        } else if (c == QLatin1Char(';')) {
            put(",", i);
        } else if (c == QChar(0x03C6) || c == QChar(0x03D5)) { // φ, ϕ
            put("phi", i);
        } else if (c == QChar(0x2212)) {
            put("-", i);
        } else if (c.isSpace()) {
            put(" ", i);
        } else if (c.unicode() < 128 && c.isPrint()) {
            const char ascii[2] = { char(c.unicode()), 0 };
            put(ascii, i);
        } else {
            QString what = QStringLiteral("недопустимый знак «%1»").arg(c);
            if (c.script() == QChar::Script_Cyrillic)
                what += QStringLiteral(" — это русская буква, а имена в формулах пишутся латиницей (x, sin, pi)");
            fail(kind, field, i, 1, what + QLatin1Char('.'));
        }
        // "=" alone would assign to the variable: only comparisons may use it.
        if (c == QLatin1Char('=') && i >= start) {
            const bool comparison = (i > 0 && QStringLiteral("<>!=").contains(typed[i - 1]))
                || (i + 1 < typed.size() && typed[i + 1] == QLatin1Char('='));
            if (!comparison)
                fail(kind, field, i, 1,
                    QStringLiteral("знак «=» здесь не ожидался: введите только правую часть, например sin(x)."));
        }
    }
    out.at.push_back(typed.size());
    return out;
}

QString expectedOperand(CurveKind kind, CurveField field)
{
    const QString names = isRange(field)
        ? QStringLiteral("число, константа pi, e или k")
        : QStringLiteral("число, переменная %1, константа pi, e или k").arg(variableName(kind));
    return names + QStringLiteral(", функция (sin, cos, exp, ln, sqrt …) или «(»");
}

// muparser's error in Russian: where and what was expected.
[[noreturn]] void failParse(
    const mu::ParserError &e, const Translated &t, const QString &typed, CurveKind kind, CurveField field)
{
    const std::string token = e.GetToken();
    const size_t bytes = t.text.size();
    const size_t pos = e.GetPos() < 0 ? bytes : std::min(size_t(e.GetPos()), bytes);
    const qsizetype at = t.at[pos];
    const qsizetype length = t.at[std::min(pos + token.size(), bytes)] - at;
    const QString tok = typed.mid(at, length);
    const QString operand = expectedOperand(kind, field);
    const QString operation = QStringLiteral("знак действия (+ - * / ^) или «)»");
    QString what;
    switch (e.GetCode()) {
    case mu::ecUNASSIGNABLE_TOKEN:
        what = QStringLiteral("неизвестное имя «%1»; ожидалось %2.").arg(tok, operand);
        break;
    case mu::ecUNEXPECTED_OPERATOR:
        what = QStringLiteral("знак «%1» здесь не ожидался; ожидалось %2.").arg(tok, operand);
        break;
    case mu::ecUNEXPECTED_EOF:
        what = QStringLiteral("формула оборвалась; ожидалось %1.").arg(operand);
        break;
    case mu::ecUNEXPECTED_ARG_SEP:
        what = QStringLiteral("лишняя запятая; запятая разделяет аргументы функции (min(x, 1)), "
                              "а десятичная запятая стоит между цифрами (2,5).");
        break;
    case mu::ecUNEXPECTED_ARG:
    case mu::ecUNEXPECTED_VAL:
    case mu::ecUNEXPECTED_VAR:
        what = QStringLiteral("«%1» здесь не ожидалось; ожидался %2.").arg(tok, operation);
        break;
    case mu::ecUNEXPECTED_FUN:
        what
            = QStringLiteral("функция «%1» здесь не ожидалась; перед ней ожидался знак действия (+ - * / ^).").arg(tok);
        break;
    case mu::ecUNEXPECTED_PARENS:
        what = tok == QLatin1String("(")
            ? QStringLiteral("скобка «(» здесь не ожидалась; ожидался знак действия (+ - * / ^).")
            : QStringLiteral("скобка «%1» здесь не ожидалась; ожидалось %2.").arg(tok, operand);
        break;
    case mu::ecMISSING_PARENS:
        what = QStringLiteral("не хватает закрывающей скобки «)».");
        break;
    case mu::ecTOO_MANY_PARAMS:
        what = QStringLiteral("у функции слишком много аргументов.");
        break;
    case mu::ecTOO_FEW_PARAMS:
        what = QStringLiteral("у функции слишком мало аргументов.");
        break;
    case mu::ecEMPTY_EXPRESSION:
        what = isRange(field)
            ? QStringLiteral("пусто; введите число.")
            : QStringLiteral("формула пуста; введите выражение, например sin(%1).").arg(variableName(kind));
        break;
    case mu::ecUNEXPECTED_CONDITIONAL:
    case mu::ecMISSING_ELSE_CLAUSE:
    case mu::ecMISPLACED_COLON:
        what = QStringLiteral("условие записано не полностью; ожидалось «условие ? значение : значение».");
        break;
    case mu::ecUNEXPECTED_STR:
    case mu::ecSTRING_EXPECTED:
    case mu::ecUNTERMINATED_STRING:
    case mu::ecSTR_RESULT:
        what = QStringLiteral("кавычки в формуле не допускаются; ожидалось %1.").arg(operand);
        break;
    case mu::ecEXPRESSION_TOO_LONG:
    case mu::ecIDENTIFIER_TOO_LONG:
        what = QStringLiteral("формула слишком длинная.");
        break;
    default:
        what = QStringLiteral("формула не разобрана (%1).").arg(QString::fromStdString(e.GetMsg()));
        break;
    }
    fail(kind, field, at, length, what);
}

// The first comma outside parentheses: where a second expression begins.
qsizetype topLevelComma(const Translated &t)
{
    int depth = 0;
    for (size_t i = 0; i < t.text.size(); ++i) {
        const char c = t.text[i];
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        if (c == ',' && depth == 0)
            return t.at[i];
    }
    return t.at.back();
}

// Below this many points the formula is computed one value at a time:
// Debian's muparser runs its bulk evaluation on OpenMP threads, whose start
// costs milliseconds (1,000 points: 0.03 ms one by one, 10–50 ms in bulk on
// a loaded machine); from here on the bulk evaluation is as fast or faster.
constexpr qsizetype BulkFrom = 100'000;

// A parser set up for one text, its variable either reading `values` (one
// value per point, bulk evaluation) or `scalar`; the text read and checked once.
struct Compiled {
    mu::Parser parser;
    double scalar = 0;
    bool bulk = false;
};

// The formula's value at every value of the variable, into `out`.
void evaluate(Compiled &c, const std::vector<double> &values, double *out)
{
    const size_t n = values.size();
    if (c.bulk) {
        c.parser.Eval(out, int(n));
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        c.scalar = values[i];
        out[i] = c.parser.Eval();
    }
}

void compile(Compiled &c, const QString &typed, CurveKind kind, CurveField field, double k, double *values)
{
    const Translated t = translate(typed, kind, field);
    try {
        c.parser.DefineConst("pi", Pi);
        c.parser.DefineConst("e", E);
        c.parser.DefineConst("k", k);
        if (values)
            c.parser.DefineVar(parserVariable(kind), c.bulk ? values : &c.scalar);
        c.parser.SetExpr(t.text);
        c.parser.Eval(); // reads the text; errors of syntax come here
    } catch (const mu::ParserError &e) {
        failParse(e, t, typed, kind, field);
    }
    if (c.parser.GetNumResults() > 1) {
        const qsizetype at = topLevelComma(t);
        fail(kind, field, at, 1,
            QStringLiteral("запятая вне скобок делит формулу на два выражения; десятичная запятая стоит между "
                           "цифрами (2,5), аргументы функции пишутся в скобках (min(x, 1))."));
    }
}

} // namespace

QString variableName(CurveKind kind)
{
    switch (kind) {
    case CurveKind::Function:
        return QStringLiteral("x");
    case CurveKind::Parametric:
        return QStringLiteral("t");
    case CurveKind::Polar:
        return QStringLiteral("φ");
    }
    return QStringLiteral("x");
}

double parameterAt(double from, double to, qsizetype n, qsizetype i)
{
    if (i >= n - 1)
        return to;
    return from + double(i) * ((to - from) / double(n - 1));
}

double rangeValue(const QString &text, double k, CurveField field)
{
    Compiled c;
    compile(c, text, CurveKind::Function, field, k, nullptr);
    const double v = c.parser.Eval();
    if (!std::isfinite(v))
        fail(
            CurveKind::Function, field, 0, text.size(), QStringLiteral("значение не конечно; введите конечное число."));
    return v;
}

CurvePoints buildCurve(const TypedCurve &curve)
{
    const qsizetype n = curve.count;
    if (n < MinCurveCount || n > MaxCurveCount)
        throw AppError(QStringLiteral("Число точек формулы должно быть от 2 до 1 000 000, а не %1.").arg(n));
    if (!std::isfinite(curve.from) || !std::isfinite(curve.to))
        throw AppError(QStringLiteral("Начало и конец промежутка должны быть конечными числами."));
    if (curve.from == curve.to)
        throw AppError(QStringLiteral("Начало и конец промежутка совпадают: задайте разные «От:» и «До:»."));
    if (!std::isfinite(curve.to - curve.from))
        throw AppError(QStringLiteral("Промежуток от %1 до %2 слишком широк: разность его концов не конечна.")
                           .arg(curve.from)
                           .arg(curve.to));

    // The variable's values; muparser reads value i for point i.
    std::vector<double> var(static_cast<size_t>(n));
    for (qsizetype i = 0; i < n; ++i)
        var[size_t(i)] = parameterAt(curve.from, curve.to, n, i);

    Compiled first, second;
    first.bulk = second.bulk = n >= BulkFrom;
    compile(first, curve.first, curve.kind, CurveField::First, curve.k, var.data());
    if (curve.kind == CurveKind::Parametric)
        compile(second, curve.second, curve.kind, CurveField::Second, curve.k, var.data());

    CurvePoints out;
    std::vector<double> a(static_cast<size_t>(n));
    evaluate(first, var, a.data());
    switch (curve.kind) {
    case CurveKind::Function:
        out.x = std::move(var);
        out.y = std::move(a);
        break;
    case CurveKind::Parametric:
        out.y.resize(size_t(n));
        evaluate(second, var, out.y.data());
        out.x = std::move(a);
        break;
    case CurveKind::Polar:
        out.x.resize(size_t(n));
        out.y.resize(size_t(n));
        for (size_t i = 0; i < size_t(n); ++i) {
            out.x[i] = a[i] * std::cos(var[i]);
            out.y[i] = a[i] * std::sin(var[i]);
        }
        break;
    }

    // Points that are not finite go; a run of them between two points
    // leaves one break. Never more entries than values, so in place.
    size_t w = 0;
    bool gap = false, any = false;
    double gapX = 0;
    for (size_t i = 0; i < size_t(n); ++i) {
        const double px = out.x[i], py = out.y[i];
        if (std::isfinite(px) && std::isfinite(py)) {
            if (gap && any) {
                out.x[w] = gapX;
                out.y[w] = std::numeric_limits<double>::infinity();
                ++w;
                ++out.breaks;
            }
            out.x[w] = px;
            out.y[w] = py;
            ++w;
            any = true;
            gap = false;
        } else {
            ++out.leftOut;
            if (!gap)
                gapX = curve.kind == CurveKind::Function ? px : (w > 0 ? out.x[w - 1] : 0.0);
            gap = true;
        }
    }
    out.x.resize(w);
    out.y.resize(w);
    return out;
}

QString storedFormula(const TypedCurve &curve)
{
    auto body = [&](const QString &text, CurveField field) {
        return text.mid(bodyStart(text, leftSide(curve.kind, field))).trimmed();
    };
    switch (curve.kind) {
    case CurveKind::Function:
        return QStringLiteral("y = ") + body(curve.first, CurveField::First);
    case CurveKind::Parametric:
        return QStringLiteral("x = ") + body(curve.first, CurveField::First) + QStringLiteral("; y = ")
            + body(curve.second, CurveField::Second);
    case CurveKind::Polar:
        return QStringLiteral("r = ") + body(curve.first, CurveField::First);
    }
    return QString();
}

bool isTypedFormula(const QString &stored)
{
    return stored.startsWith(QLatin1String("y = ")) || stored.startsWith(QLatin1String("x = "))
        || stored.startsWith(QLatin1String("r = "));
}

} // namespace formulas
