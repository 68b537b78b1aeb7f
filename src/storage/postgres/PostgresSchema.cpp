#include "storage/postgres/PostgresSchema.h"

namespace pgschema {

// What every login may do: read, delete, and insert only the columns a save
// writes. "ID" comes from the identity and "Vladelec" from current_user.
// Whoever may connect to this database may use the graphs; who may connect
// is the server's business (CONNECT privilege, pg_hba.conf).
const char *const Grants = R"sql(
GRANT SELECT, DELETE ON "Tab_Glav_Grafiki", "Tab_DB_Grafiki_1", "Tab_DB_Grafiki_2",
    "Tab_DB_Grafiki_Formula" TO PUBLIC;
GRANT INSERT ("Name_Grafika", "Dat", "Opisanie", "Название_X", "Название_Y", "НомерГрафика", "Formula")
    ON "Tab_Glav_Grafiki" TO PUBLIC;
GRANT INSERT ON "Tab_DB_Grafiki_1", "Tab_DB_Grafiki_2", "Tab_DB_Grafiki_Formula" TO PUBLIC;
)sql";

// A master row per graph; the owner is the login that saved it, and the ID
// is always the server's own: no login can take an ID ahead of the others'
// saves (nor probe which IDs exist) by inserting one of its choosing. A row per
// point, numbered from 0 in the order of the graph; the primary key
// (IDD, Nomer) is the index on the graph id that loads read in order and
// that the cascade deletes by. NaN is refused, as the program refuses it.
// A statement-level trigger tells every listening program that the graphs
// changed, once the transaction commits.
const char *const Tables = R"sql(
CREATE TABLE "Tab_Glav_Grafiki" (
    "ID" bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    "Vladelec" name NOT NULL DEFAULT current_user,
    "Name_Grafika" text,
    "Dat" text,
    "Opisanie" text,
    "Название_X" text,
    "Название_Y" text,
    "НомерГрафика" integer NOT NULL CHECK ("НомерГрафика" BETWEEN 1 AND 3),
    "Formula" text
);
CREATE INDEX "Tab_Glav_Grafiki_Nomer" ON "Tab_Glav_Grafiki" ("НомерГрафика", "ID");

CREATE TABLE "Tab_DB_Grafiki_1" (
    "IDD" bigint NOT NULL REFERENCES "Tab_Glav_Grafiki" ("ID") ON DELETE CASCADE,
    "Nomer" integer NOT NULL,
    "Koordin_X" double precision NOT NULL CHECK ("Koordin_X" <> 'NaN'),
    "Koordin_Y" double precision NOT NULL CHECK ("Koordin_Y" <> 'NaN'),
    "Cvet" integer NOT NULL,
    CONSTRAINT "Tab_DB_Grafiki_1_IDD" PRIMARY KEY ("IDD", "Nomer")
);
CREATE TABLE "Tab_DB_Grafiki_2" (
    "IDD" bigint NOT NULL REFERENCES "Tab_Glav_Grafiki" ("ID") ON DELETE CASCADE,
    "Nomer" integer NOT NULL,
    "Koordin_X" double precision NOT NULL CHECK ("Koordin_X" <> 'NaN'),
    "Koordin_Y" double precision NOT NULL CHECK ("Koordin_Y" <> 'NaN'),
    "Cvet" integer NOT NULL,
    CONSTRAINT "Tab_DB_Grafiki_2_IDD" PRIMARY KEY ("IDD", "Nomer")
);
CREATE TABLE "Tab_DB_Grafiki_Formula" (
    "IDD" bigint NOT NULL REFERENCES "Tab_Glav_Grafiki" ("ID") ON DELETE CASCADE,
    "Nomer" integer NOT NULL,
    "Koordin_X" double precision NOT NULL CHECK ("Koordin_X" <> 'NaN'),
    "Koordin_Y" double precision NOT NULL CHECK ("Koordin_Y" <> 'NaN'),
    "Cvet" integer NOT NULL,
    CONSTRAINT "Tab_DB_Grafiki_Formula_IDD" PRIMARY KEY ("IDD", "Nomer")
);

CREATE FUNCTION "grafiki_notify"() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    PERFORM pg_notify('grafiki_graphs', '');
    RETURN NULL;
END
$$;
CREATE TRIGGER "Tab_Glav_Grafiki_notify"
    AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON "Tab_Glav_Grafiki"
    FOR EACH STATEMENT EXECUTE FUNCTION "grafiki_notify"();
)sql";

// FORCE: the owner of the tables (who ran grafiki-db create) is held to the
// same rule; only superusers and roles with BYPASSRLS see everything. The
// points follow their master row: a policy on them looks the graph up, and
// that look-up is itself limited to the login's own graphs.
const char *const PrivateRows = R"sql(
ALTER TABLE "Tab_Glav_Grafiki" ENABLE ROW LEVEL SECURITY;
ALTER TABLE "Tab_Glav_Grafiki" FORCE ROW LEVEL SECURITY;
CREATE POLICY "Svoi_grafiki" ON "Tab_Glav_Grafiki"
    USING ("Vladelec" = current_user) WITH CHECK ("Vladelec" = current_user);

ALTER TABLE "Tab_DB_Grafiki_1" ENABLE ROW LEVEL SECURITY;
ALTER TABLE "Tab_DB_Grafiki_1" FORCE ROW LEVEL SECURITY;
CREATE POLICY "Svoi_tochki" ON "Tab_DB_Grafiki_1"
    USING (EXISTS (SELECT 1 FROM "Tab_Glav_Grafiki" g WHERE g."ID" = "IDD"))
    WITH CHECK (EXISTS (SELECT 1 FROM "Tab_Glav_Grafiki" g WHERE g."ID" = "IDD"));
ALTER TABLE "Tab_DB_Grafiki_2" ENABLE ROW LEVEL SECURITY;
ALTER TABLE "Tab_DB_Grafiki_2" FORCE ROW LEVEL SECURITY;
CREATE POLICY "Svoi_tochki" ON "Tab_DB_Grafiki_2"
    USING (EXISTS (SELECT 1 FROM "Tab_Glav_Grafiki" g WHERE g."ID" = "IDD"))
    WITH CHECK (EXISTS (SELECT 1 FROM "Tab_Glav_Grafiki" g WHERE g."ID" = "IDD"));
ALTER TABLE "Tab_DB_Grafiki_Formula" ENABLE ROW LEVEL SECURITY;
ALTER TABLE "Tab_DB_Grafiki_Formula" FORCE ROW LEVEL SECURITY;
CREATE POLICY "Svoi_tochki" ON "Tab_DB_Grafiki_Formula"
    USING (EXISTS (SELECT 1 FROM "Tab_Glav_Grafiki" g WHERE g."ID" = "IDD"))
    WITH CHECK (EXISTS (SELECT 1 FROM "Tab_Glav_Grafiki" g WHERE g."ID" = "IDD"));
)sql";

// The tables of an earlier build: an "ID" that took any value given, and
// INSERT on every column. The identity continues past the highest ID there
// is, every owner's (the owner of the tables may be held to the policies
// itself: FORCE is lifted for the look and put back).
const char *const NeedsUpgrade = R"sql(
SELECT a.attidentity <> 'a'
    OR has_column_privilege('public', '"Tab_Glav_Grafiki"', 'ID', 'INSERT')
    OR has_column_privilege('public', '"Tab_Glav_Grafiki"', 'Vladelec', 'INSERT')
    FROM pg_attribute a WHERE a.attrelid = '"Tab_Glav_Grafiki"'::regclass AND a.attname = 'ID'
)sql";

const char *const Upgrade = R"sql(
ALTER TABLE "Tab_Glav_Grafiki" ALTER COLUMN "ID" SET GENERATED ALWAYS;
DO $$
DECLARE
    forced boolean;
    top bigint;
    seq text := pg_get_serial_sequence('"Tab_Glav_Grafiki"', 'ID');
    used bigint;
BEGIN
    SELECT relforcerowsecurity INTO forced FROM pg_class WHERE oid = '"Tab_Glav_Grafiki"'::regclass;
    IF forced THEN
        ALTER TABLE "Tab_Glav_Grafiki" NO FORCE ROW LEVEL SECURITY;
    END IF;
    SELECT max("ID") INTO top FROM "Tab_Glav_Grafiki";
    IF forced THEN
        ALTER TABLE "Tab_Glav_Grafiki" FORCE ROW LEVEL SECURITY;
    END IF;
    EXECUTE format('SELECT last_value FROM %s', seq) INTO used;
    IF top IS NOT NULL AND top >= used THEN
        PERFORM setval(seq, top, true);
    END IF;
END
$$;
REVOKE INSERT ON "Tab_Glav_Grafiki", "Tab_DB_Grafiki_1", "Tab_DB_Grafiki_2", "Tab_DB_Grafiki_Formula"
    FROM PUBLIC;
)sql";

const char *const Check = R"sql(
SELECT "ID", "Vladelec", "Name_Grafika", "Dat", "Opisanie", "Название_X", "Название_Y", "НомерГрафика", "Formula"
    FROM "Tab_Glav_Grafiki" LIMIT 0;
SELECT "IDD", "Nomer", "Koordin_X", "Koordin_Y", "Cvet" FROM "Tab_DB_Grafiki_1" LIMIT 0;
SELECT "IDD", "Nomer", "Koordin_X", "Koordin_Y", "Cvet" FROM "Tab_DB_Grafiki_2" LIMIT 0;
SELECT "IDD", "Nomer", "Koordin_X", "Koordin_Y", "Cvet" FROM "Tab_DB_Grafiki_Formula" LIMIT 0;
)sql";

} // namespace pgschema
