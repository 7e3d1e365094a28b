// The schema migrations, in the order they are applied. Never edit or reorder
// an entry that has shipped: every statement is part of the file format of the
// databases already out there. A change to the schema is a new migration at the end.
#include "Persistence/AppDatabase.hpp"

namespace brevanto {

// Builds the whole list anew on each call, each entry being a name and its statements in order.
// Later entries lean on earlier ones: the v34 trigger on customer names avatar_url (v11),
// portal_link_enabled (v19) and language (v23), and v29 reads pulled_deletion from v26. Order
// inside an entry counts as well: v30 drops idx_refused_entity before it creates a wider index of
// that name, and v29 adds reason as 'refused', then marks rows by message, then by deletion, so a
// row matching both ends as 'deletedElsewhere'. SQLite requires a non-null default for a NOT NULL
// column added to a table.
std::vector<Migration> AppDatabase::migrations() {
    // The entity names written as literals in v27 and v34 must agree with each other and with the
    // entity_type the sync code uses; they are not table names (contact_person is 'contact'). The
    // v34 triggers compare with IS NOT, so a local_modified_at going from NULL to a time counts as
    // a change. A synced row at revision 7 thus keeps its old values under 7, and edits made while
    // its state is no longer 'synced' leave them alone. The partial indexes of v27 serve only
    // queries whose condition implies sync_state <> 'synced'.
    return {
        {"v1_sync_foundation",
         {
             "CREATE TABLE customer (\n"
             "    id TEXT PRIMARY KEY NOT NULL,\n"
             "    organization_id TEXT NOT NULL,\n"
             "    company_name TEXT NOT NULL,\n"
             "    vat_number TEXT,\n"
             "    kvk_number TEXT,\n"
             "    street TEXT,\n"
             "    house_number TEXT,\n"
             "    postcode TEXT,\n"
             "    city TEXT,\n"
             "    country TEXT,\n"
             "    contact_type TEXT,\n"
             "    vat_rate_override TEXT,\n"
             "    payment_terms_override INTEGER,\n"
             "    ideal_enabled INTEGER,\n"
             "    default_email_body TEXT,\n"
             "    billing_email TEXT,\n"
             "    known_iban TEXT,\n"
             "    default_hourly_rate INTEGER,\n"
             "    email_template_id TEXT,\n"
             "    archived INTEGER NOT NULL DEFAULT 0,\n"
             "    created_at TEXT NOT NULL,\n"
             "    updated_at TEXT NOT NULL,\n"
             "    deleted_at TEXT,\n"
             "    revision INTEGER NOT NULL DEFAULT 1,\n"
             "    sync_state TEXT NOT NULL DEFAULT 'synced',\n"
             "    server_modified_at TEXT,\n"
             "    local_modified_at TEXT,\n"
             "    last_sync_error TEXT\n"
             ")",
             "CREATE INDEX idx_customer_org ON customer (organization_id)",
             "CREATE INDEX idx_customer_sync ON customer (sync_state)",
             "CREATE TABLE contact_person (\n"
             "    id TEXT PRIMARY KEY NOT NULL,\n"
             "    contact_id TEXT NOT NULL,\n"
             "    name TEXT NOT NULL,\n"
             "    email TEXT,\n"
             "    phone TEXT,\n"
             "    is_primary INTEGER,\n"
             "    is_invoice_contact INTEGER,\n"
             "    created_at TEXT NOT NULL,\n"
             "    revision INTEGER NOT NULL DEFAULT 1,\n"
             "    sync_state TEXT NOT NULL DEFAULT 'synced',\n"
             "    local_modified_at TEXT\n"
             ")",
             "CREATE INDEX idx_contact_person_contact ON contact_person (contact_id)",
             "CREATE TABLE draft_invoice (\n"
             "    id TEXT PRIMARY KEY NOT NULL,\n"
             "    organization_id TEXT NOT NULL,\n"
             "    customer_id TEXT,\n"
             "    invoice_number TEXT,\n"
             "    local_draft_number TEXT,\n"
             "    status TEXT NOT NULL,\n"
             "    issue_date TEXT NOT NULL,\n"
             "    due_date TEXT,\n"
             "    reference_number TEXT,\n"
             "    project_description TEXT,\n"
             "    vat_treatment TEXT NOT NULL,\n"
             "    subtotal_cents INTEGER NOT NULL DEFAULT 0,\n"
             "    vat_cents INTEGER NOT NULL DEFAULT 0,\n"
             "    total_cents INTEGER NOT NULL DEFAULT 0,\n"
             "    scheduled_send_at TEXT,\n"
             "    credited_invoice_id TEXT,\n"
             "    sent_at TEXT,\n"
             "    paid_at TEXT,\n"
             "    pdf_path TEXT,\n"
             "    mollie_payment_id TEXT,\n"
             "    email_bounced INTEGER,\n"
             "    bounce_reason TEXT,\n"
             "    invoice_type TEXT,\n"
             "    auto_generated INTEGER,\n"
             "    schedule_id TEXT,\n"
             "    incoming_invoice_id TEXT,\n"
             "    layout_config TEXT,\n"
             "    created_at TEXT NOT NULL,\n"
             "    updated_at TEXT NOT NULL,\n"
             "    deleted_at TEXT,\n"
             "    revision INTEGER NOT NULL DEFAULT 1,\n"
             "    sync_state TEXT NOT NULL DEFAULT 'synced',\n"
             "    server_modified_at TEXT,\n"
             "    local_modified_at TEXT,\n"
             "    last_sync_error TEXT\n"
             ")",
             "CREATE INDEX idx_draft_invoice_org ON draft_invoice (organization_id)",
             "CREATE INDEX idx_draft_invoice_status ON draft_invoice (status)",
             "CREATE INDEX idx_draft_invoice_sync ON draft_invoice (sync_state)",
             "CREATE TABLE invoice_line (\n"
             "    id TEXT PRIMARY KEY NOT NULL,\n"
             "    invoice_id TEXT NOT NULL,\n"
             "    sort_order INTEGER NOT NULL DEFAULT 0,\n"
             "    description TEXT NOT NULL,\n"
             "    line_mode TEXT NOT NULL,\n"
             "    quantity_hundredths INTEGER,\n"
             "    unit_price_cents INTEGER,\n"
             "    amount_cents INTEGER,\n"
             "    vat_treatment_override TEXT,\n"
             "    line_total_cents INTEGER,\n"
             "    created_at TEXT NOT NULL,\n"
             "    updated_at TEXT NOT NULL,\n"
             "    deleted_at TEXT,\n"
             "    revision INTEGER NOT NULL DEFAULT 1,\n"
             "    sync_state TEXT NOT NULL DEFAULT 'synced',\n"
             "    server_modified_at TEXT,\n"
             "    local_modified_at TEXT,\n"
             "    last_sync_error TEXT\n"
             ")",
             "CREATE INDEX idx_invoice_line_invoice ON invoice_line (invoice_id)",
             "CREATE TABLE credit_note (\n"
             "    id TEXT PRIMARY KEY NOT NULL,\n"
             "    organization_id TEXT NOT NULL,\n"
             "    customer_id TEXT,\n"
             "    invoice_number TEXT,\n"
             "    status TEXT NOT NULL,\n"
             "    issue_date TEXT NOT NULL,\n"
             "    due_date TEXT,\n"
             "    reference_number TEXT,\n"
             "    vat_treatment TEXT NOT NULL,\n"
             "    subtotal_cents INTEGER NOT NULL DEFAULT 0,\n"
             "    vat_cents INTEGER NOT NULL DEFAULT 0,\n"
             "    total_cents INTEGER NOT NULL DEFAULT 0,\n"
             "    credited_invoice_id TEXT,\n"
             "    sent_at TEXT,\n"
             "    created_at TEXT NOT NULL,\n"
             "    updated_at TEXT NOT NULL,\n"
             "    deleted_at TEXT,\n"
             "    revision INTEGER NOT NULL DEFAULT 1,\n"
             "    sync_state TEXT NOT NULL DEFAULT 'synced',\n"
             "    server_modified_at TEXT,\n"
             "    local_modified_at TEXT,\n"
             "    last_sync_error TEXT\n"
             ")",
             "CREATE INDEX idx_credit_note_org ON credit_note (organization_id)",
             "CREATE TABLE outbox_change (\n"
             "    idempotency_key TEXT PRIMARY KEY NOT NULL,\n"
             "    entity_type TEXT NOT NULL,\n"
             "    entity_id TEXT NOT NULL,\n"
             "    operation TEXT NOT NULL,\n"
             "    client_revision INTEGER NOT NULL,\n"
             "    base_server_revision INTEGER,\n"
             "    changed_fields TEXT,\n"
             "    payload TEXT NOT NULL,\n"
             "    client_timestamp TEXT NOT NULL,\n"
             "    attempts INTEGER NOT NULL DEFAULT 0,\n"
             "    last_error TEXT,\n"
             "    created_at TEXT NOT NULL\n"
             ")",
             "CREATE INDEX idx_outbox_entity ON outbox_change (entity_type, entity_id)",
             "CREATE TABLE sync_cursor (\n"
             "    id INTEGER PRIMARY KEY CHECK (id = 1),\n"
             "    device_id TEXT NOT NULL,\n"
             "    cursor_token TEXT,\n"
             "    last_pulled_at TEXT,\n"
             "    last_pushed_at TEXT,\n"
             "    last_successful_sync_at TEXT\n"
             ")",
         }},
        {"v2_action_queue",
         {
             "CREATE TABLE pending_action (\n"
             "    id TEXT PRIMARY KEY NOT NULL,\n"
             "    kind TEXT NOT NULL,\n"
             "    invoice_id TEXT NOT NULL,\n"
             "    payload TEXT NOT NULL DEFAULT '{}',\n"
             "    attempts INTEGER NOT NULL DEFAULT 0,\n"
             "    last_error TEXT,\n"
             "    created_at TEXT NOT NULL\n"
             ")",
             "CREATE INDEX idx_pending_action_invoice ON pending_action (invoice_id, kind)",
         }},
        {"v3_s1_entities",
         {
             "CREATE TABLE invoice_payment (\n"
             "    id TEXT PRIMARY KEY NOT NULL,\n"
             "    invoice_id TEXT NOT NULL,\n"
             "    organization_id TEXT NOT NULL,\n"
             "    amount_cents INTEGER NOT NULL DEFAULT 0,\n"
             "    payment_date TEXT NOT NULL,\n"
             "    method TEXT,\n"
             "    notes TEXT,\n"
             "    created_at TEXT NOT NULL,\n"
             "    revision INTEGER NOT NULL DEFAULT 1,\n"
             "    sync_state TEXT NOT NULL DEFAULT 'synced',\n"
             "    server_modified_at TEXT\n"
             ")",
             "CREATE INDEX idx_invoice_payment_invoice ON invoice_payment (invoice_id)",
             "CREATE TABLE invoice_reminder (\n"
             "    id TEXT PRIMARY KEY NOT NULL,\n"
             "    organization_id TEXT NOT NULL,\n"
             "    invoice_id TEXT NOT NULL,\n"
             "    level TEXT,\n"
             "    recipient_email TEXT,\n"
             "    sent_at TEXT NOT NULL,\n"
             "    revision INTEGER NOT NULL DEFAULT 1,\n"
             "    sync_state TEXT NOT NULL DEFAULT 'synced',\n"
             "    server_modified_at TEXT\n"
             ")",
             "CREATE INDEX idx_invoice_reminder_invoice ON invoice_reminder (invoice_id)",
             "CREATE TABLE invoice_template (\n"
             "    id TEXT PRIMARY KEY NOT NULL,\n"
             "    org_id TEXT NOT NULL,\n"
             "    name TEXT NOT NULL,\n"
             "    config TEXT,\n"
             "    default_for TEXT,\n"
             "    language TEXT,\n"
             "    email_template_id TEXT,\n"
             "    is_default_for_new INTEGER,\n"
             "    created_at TEXT NOT NULL,\n"
             "    updated_at TEXT NOT NULL,\n"
             "    revision INTEGER NOT NULL DEFAULT 1,\n"
             "    sync_state TEXT NOT NULL DEFAULT 'synced',\n"
             "    server_modified_at TEXT\n"
             ")",
             "CREATE INDEX idx_invoice_template_org ON invoice_template (org_id)",
             "CREATE TABLE org_settings (\n"
             "    id TEXT PRIMARY KEY NOT NULL,\n"
             "    organization_id TEXT NOT NULL,\n"
             "    org_name TEXT,\n"
             "    vat_number TEXT,\n"
             "    kvk_number TEXT,\n"
             "    address_street TEXT,\n"
             "    address_city TEXT,\n"
             "    address_postal TEXT,\n"
             "    org_phone TEXT,\n"
             "    org_email TEXT,\n"
             "    primary_color TEXT,\n"
             "    accent_color TEXT,\n"
             "    font_family TEXT,\n"
             "    logo_path TEXT,\n"
             "    logo_pdf_path TEXT,\n"
             "    heading_font_name TEXT,\n"
             "    body_font_name TEXT,\n"
             "    invoice_prefix TEXT,\n"
             "    invoice_seq_num INTEGER,\n"
             "    invoice_template TEXT,\n"
             "    invoice_seq_padding INTEGER,\n"
             "    bic TEXT,\n"
             "    iban TEXT,\n"
             "    vat_rate_default INTEGER,\n"
             "    payment_terms_days INTEGER,\n"
             "    default_hourly_rate INTEGER,\n"
             "    footer_text TEXT,\n"
             "    verlegd_note TEXT,\n"
             "    default_language TEXT,\n"
             "    date_format TEXT,\n"
             "    currency TEXT,\n"
             "    number_format TEXT,\n"
             "    timezone TEXT,\n"
             "    updated_at TEXT,\n"
             "    revision INTEGER NOT NULL DEFAULT 1,\n"
             "    sync_state TEXT NOT NULL DEFAULT 'synced',\n"
             "    server_modified_at TEXT\n"
             ")",
             "CREATE TABLE org_variable (\n"
             "    id TEXT PRIMARY KEY NOT NULL,\n"
             "    organization_id TEXT NOT NULL,\n"
             "    key TEXT NOT NULL,\n"
             "    label TEXT,\n"
             "    kind TEXT,\n"
             "    default_value TEXT,\n"
             "    description TEXT,\n"
             "    group_name TEXT,\n"
             "    is_builtin INTEGER,\n"
             "    created_at TEXT NOT NULL,\n"
             "    updated_at TEXT NOT NULL,\n"
             "    revision INTEGER NOT NULL DEFAULT 1,\n"
             "    sync_state TEXT NOT NULL DEFAULT 'synced',\n"
             "    server_modified_at TEXT\n"
             ")",
             "CREATE INDEX idx_org_variable_org ON org_variable (organization_id)",
             "CREATE TABLE email_template (\n"
             "    id TEXT PRIMARY KEY NOT NULL,\n"
             "    organization_id TEXT NOT NULL,\n"
             "    name TEXT NOT NULL,\n"
             "    type TEXT,\n"
             "    language TEXT,\n"
             "    subject TEXT,\n"
             "    body TEXT,\n"
             "    is_default INTEGER,\n"
             "    invoice_template_id TEXT,\n"
             "    created_at TEXT NOT NULL,\n"
             "    updated_at TEXT NOT NULL,\n"
             "    revision INTEGER NOT NULL DEFAULT 1,\n"
             "    sync_state TEXT NOT NULL DEFAULT 'synced',\n"
             "    server_modified_at TEXT\n"
             ")",
             "CREATE INDEX idx_email_template_org ON email_template (organization_id)",
         }},
        {"v4_app_notification",
         {
             "CREATE TABLE app_notification (\n"
             "    id TEXT PRIMARY KEY NOT NULL,\n"
             "    organization_id TEXT NOT NULL,\n"
             "    user_id TEXT,\n"
             "    kind TEXT NOT NULL,\n"
             "    title TEXT NOT NULL,\n"
             "    body TEXT,\n"
             "    link TEXT,\n"
             "    read_at TEXT,\n"
             "    created_at TEXT NOT NULL,\n"
             "    revision INTEGER NOT NULL DEFAULT 1,\n"
             "    sync_state TEXT NOT NULL DEFAULT 'synced',\n"
             "    server_modified_at TEXT\n"
             ")",
             "CREATE INDEX idx_app_notification_org ON app_notification (organization_id)",
             "CREATE INDEX idx_app_notification_read_at ON app_notification (read_at)",
         }},
        {"v5_invoice_schedule",
         {
             "CREATE TABLE invoice_schedule (\n"
             "    id TEXT PRIMARY KEY NOT NULL,\n"
             "    organization_id TEXT NOT NULL,\n"
             "    customer_id TEXT NOT NULL,\n"
             "    billing_mode TEXT NOT NULL DEFAULT 'hours_per_week',\n"
             "    units_per_week INTEGER NOT NULL DEFAULT 0,\n"
             "    rate_cents INTEGER NOT NULL DEFAULT 0,\n"
             "    workdays TEXT NOT NULL DEFAULT '{}',\n"
             "    billing_frequency TEXT NOT NULL DEFAULT 'four_weekly',\n"
             "    billing_day INTEGER NOT NULL DEFAULT 5,\n"
             "    billing_time TEXT NOT NULL DEFAULT '09:00',\n"
             "    invoice_description_template TEXT NOT NULL DEFAULT '',\n"
             "    description_template TEXT NOT NULL DEFAULT '',\n"
             "    start_date TEXT,\n"
             "    active INTEGER NOT NULL DEFAULT 1,\n"
             "    created_at TEXT NOT NULL,\n"
             "    updated_at TEXT NOT NULL,\n"
             "    revision INTEGER NOT NULL DEFAULT 1,\n"
             "    sync_state TEXT NOT NULL DEFAULT 'synced',\n"
             "    server_modified_at TEXT\n"
             ")",
             "CREATE INDEX idx_invoice_schedule_org ON invoice_schedule (organization_id)",
             "CREATE INDEX idx_invoice_schedule_active ON invoice_schedule (active)",
         }},
        {"v6_mirabo",
         {
             "CREATE TABLE incoming_invoice (\n"
             "    id TEXT PRIMARY KEY NOT NULL,\n"
             "    organization_id TEXT NOT NULL,\n"
             "    source TEXT,\n"
             "    email_type TEXT,\n"
             "    gmail_message_id TEXT,\n"
             "    gmail_thread_id TEXT,\n"
             "    cloud_connection_id TEXT,\n"
             "    imap_uid INTEGER,\n"
             "    imap_folder TEXT,\n"
             "    sender_email TEXT,\n"
             "    sender_name TEXT,\n"
             "    subject TEXT,\n"
             "    received_at TEXT,\n"
             "    extracted_amount INTEGER,\n"
             "    currency TEXT,\n"
             "    extracted_invoice_date TEXT,\n"
             "    extracted_sender_company TEXT,\n"
             "    extracted_invoice_number TEXT,\n"
             "    extracted_lines TEXT,\n"
             "    extracted_vat_breakdown TEXT,\n"
             "    invoice_type TEXT,\n"
             "    pdf_path TEXT,\n"
             "    thumbnail_path TEXT,\n"
             "    extraction_error TEXT,\n"
             "    extraction_attempts INTEGER NOT NULL DEFAULT 0,\n"
             "    extraction_started_at TEXT,\n"
             "    status TEXT NOT NULL DEFAULT 'nieuw',\n"
             "    category TEXT,\n"
             "    customer_id TEXT,\n"
             "    outgoing_invoice_id TEXT,\n"
             "    remind_at TEXT,\n"
             "    dismissed_at TEXT,\n"
             "    linked_incoming_invoice_id TEXT,\n"
             "    dropbox_synced_at TEXT,\n"
             "    drive_synced_at TEXT,\n"
             "    created_at TEXT NOT NULL,\n"
             "    updated_at TEXT NOT NULL,\n"
             "    deleted_at TEXT,\n"
             "    revision INTEGER NOT NULL DEFAULT 1,\n"
             "    sync_state TEXT NOT NULL DEFAULT 'synced',\n"
             "    server_modified_at TEXT\n"
             ")",
             "CREATE INDEX idx_incoming_invoice_org ON incoming_invoice (organization_id)",
             "CREATE INDEX idx_incoming_invoice_status ON incoming_invoice (status)",
             "CREATE TABLE mirabo_rule (\n"
             "    id TEXT PRIMARY KEY NOT NULL,\n"
             "    organization_id TEXT NOT NULL,\n"
             "    sender_email_pattern TEXT NOT NULL,\n"
             "    subject_pattern TEXT,\n"
             "    suggested_category TEXT NOT NULL,\n"
             "    is_skip INTEGER NOT NULL DEFAULT 0,\n"
             "    match_count INTEGER NOT NULL DEFAULT 0,\n"
             "    created_at TEXT NOT NULL,\n"
             "    updated_at TEXT NOT NULL,\n"
             "    revision INTEGER NOT NULL DEFAULT 1,\n"
             "    sync_state TEXT NOT NULL DEFAULT 'synced',\n"
             "    server_modified_at TEXT\n"
             ")",
             "CREATE INDEX idx_mirabo_rule_org ON mirabo_rule (organization_id)",
         }},
        {"v7_offertes_bank",
         {
             "CREATE TABLE proposal (\n"
             "    id TEXT PRIMARY KEY NOT NULL,\n"
             "    organization_id TEXT NOT NULL,\n"
             "    title TEXT NOT NULL,\n"
             "    status TEXT NOT NULL,\n"
             "    is_template INTEGER,\n"
             "    template_name TEXT,\n"
             "    template_description TEXT,\n"
             "    language TEXT,\n"
             "    thumbnail_url TEXT,\n"
             "    contact_id TEXT,\n"
             "    folder_id TEXT,\n"
             "    template_proposal_id TEXT,\n"
             "    brand_locked_to_template INTEGER,\n"
             "    created_by_user_id TEXT,\n"
             "    expiry_date TEXT,\n"
             "    expires_at TEXT,\n"
             "    allow_public_share INTEGER,\n"
             "    auto_reminder_enabled INTEGER,\n"
             "    reminder_sent_at TEXT,\n"
             "    published_at TEXT,\n"
             "    signed_at TEXT,\n"
             "    archived_at TEXT,\n"
             "    created_at TEXT NOT NULL,\n"
             "    updated_at TEXT NOT NULL,\n"
             "    deleted_at TEXT,\n"
             "    revision INTEGER NOT NULL DEFAULT 1,\n"
             "    sync_state TEXT NOT NULL DEFAULT 'synced',\n"
             "    server_modified_at TEXT\n"
             ")",
             "CREATE INDEX idx_proposal_org ON proposal (organization_id)",
             "CREATE INDEX idx_proposal_status ON proposal (status)",
             "CREATE TABLE proposal_recipient (\n"
             "    id TEXT PRIMARY KEY NOT NULL,\n"
             "    proposal_id TEXT NOT NULL,\n"
             "    contact_id TEXT,\n"
             "    contact_person_id TEXT,\n"
             "    name TEXT,\n"
             "    email TEXT,\n"
             "    role TEXT,\n"
             "    token TEXT,\n"
             "    invited_at TEXT,\n"
             "    last_viewed_at TEXT,\n"
             "    signed_at TEXT,\n"
             "    declined_at TEXT,\n"
             "    created_at TEXT NOT NULL,\n"
             "    deleted_at TEXT,\n"
             "    revision INTEGER NOT NULL DEFAULT 1,\n"
             "    sync_state TEXT NOT NULL DEFAULT 'synced',\n"
             "    server_modified_at TEXT\n"
             ")",
             "CREATE INDEX idx_proposal_recipient_proposal ON proposal_recipient (proposal_id)",
             "CREATE TABLE proposal_share_link (\n"
             "    id TEXT PRIMARY KEY NOT NULL,\n"
             "    proposal_id TEXT NOT NULL,\n"
             "    token TEXT NOT NULL,\n"
             "    created_by_user_id TEXT,\n"
             "    source TEXT,\n"
             "    label TEXT,\n"
             "    created_at TEXT NOT NULL,\n"
             "    revoked_at TEXT,\n"
             "    last_used_at TEXT,\n"
             "    use_count INTEGER,\n"
             "    deleted_at TEXT,\n"
             "    revision INTEGER NOT NULL DEFAULT 1,\n"
             "    sync_state TEXT NOT NULL DEFAULT 'synced',\n"
             "    server_modified_at TEXT\n"
             ")",
             "CREATE INDEX idx_proposal_share_link_proposal ON proposal_share_link (proposal_id)",
             "CREATE TABLE bank_account (\n"
             "    id TEXT PRIMARY KEY NOT NULL,\n"
             "    organization_id TEXT NOT NULL,\n"
             "    iban TEXT,\n"
             "    name TEXT,\n"
             "    type TEXT,\n"
             "    source TEXT,\n"
             "    bunq_account_id INTEGER,\n"
             "    created_at TEXT NOT NULL,\n"
             "    updated_at TEXT NOT NULL,\n"
             "    deleted_at TEXT,\n"
             "    revision INTEGER NOT NULL DEFAULT 1,\n"
             "    sync_state TEXT NOT NULL DEFAULT 'synced',\n"
             "    server_modified_at TEXT\n"
             ")",
             "CREATE INDEX idx_bank_account_org ON bank_account (organization_id)",
             "CREATE TABLE bank_transaction (\n"
             "    id TEXT PRIMARY KEY NOT NULL,\n"
             "    organization_id TEXT NOT NULL,\n"
             "    source TEXT,\n"
             "    bank_account_id TEXT,\n"
             "    bank_import_id TEXT,\n"
             "    external_ref TEXT,\n"
             "    bunq_transaction_id INTEGER,\n"
             "    bunq_account_id INTEGER,\n"
             "    account_name TEXT,\n"
             "    account_iban TEXT,\n"
             "    direction TEXT,\n"
             "    amount_cents INTEGER NOT NULL DEFAULT 0,\n"
             "    currency TEXT,\n"
             "    description TEXT,\n"
             "    transaction_date TEXT NOT NULL,\n"
             "    counterparty_iban TEXT,\n"
             "    counterparty_name TEXT,\n"
             "    category TEXT,\n"
             "    matched_invoice_id TEXT,\n"
             "    matched_incoming_invoice_id TEXT,\n"
             "    match_confidence TEXT,\n"
             "    matched_at TEXT,\n"
             "    suggested_incoming_invoice_id TEXT,\n"
             "    vat_rate_percent INTEGER,\n"
             "    created_at TEXT NOT NULL,\n"
             "    updated_at TEXT NOT NULL,\n"
             "    deleted_at TEXT,\n"
             "    revision INTEGER NOT NULL DEFAULT 1,\n"
             "    sync_state TEXT NOT NULL DEFAULT 'synced',\n"
             "    server_modified_at TEXT\n"
             ")",
             "CREATE INDEX idx_bank_transaction_org ON bank_transaction (organization_id)",
             "CREATE INDEX idx_bank_transaction_account ON bank_transaction (bank_account_id)",
             "CREATE INDEX idx_bank_transaction_date ON bank_transaction (transaction_date)",
         }},
        {"v8_sync_coverage",
         {
             "ALTER TABLE sync_cursor ADD COLUMN covered_entity_types TEXT",
         }},
        {"v9_extraction_provenance",
         {
             "ALTER TABLE incoming_invoice ADD COLUMN extraction_source TEXT",
             "ALTER TABLE incoming_invoice ADD COLUMN extraction_confidence REAL",
         }},
        {"v10_pending_upload",
         {
             "CREATE TABLE pending_upload (\n"
             "    id TEXT PRIMARY KEY NOT NULL,\n"
             "    file_name TEXT NOT NULL,\n"
             "    mime_type TEXT NOT NULL,\n"
             "    source TEXT NOT NULL,\n"
             "    relative_path TEXT NOT NULL,\n"
             "    idempotency_key TEXT NOT NULL UNIQUE,\n"
             "    status TEXT NOT NULL DEFAULT 'wachtend',\n"
             "    attempts INTEGER NOT NULL DEFAULT 0,\n"
             "    submit_done INTEGER NOT NULL DEFAULT 0,\n"
             "    created_at TEXT NOT NULL,\n"
             "    last_error TEXT\n"
             ")",
             "CREATE INDEX idx_pending_upload_status ON pending_upload (status)",
             "CREATE UNIQUE INDEX idx_pending_upload_idempotency ON pending_upload (idempotency_key)",
         }},
        {"v11_contact_avatars",
         {
             "ALTER TABLE customer ADD COLUMN avatar_url TEXT",
             "ALTER TABLE contact_person ADD COLUMN avatar_url TEXT",
             "ALTER TABLE contact_person ADD COLUMN server_modified_at TEXT",
             "ALTER TABLE contact_person ADD COLUMN deleted_at TEXT",
             "ALTER TABLE contact_person ADD COLUMN last_sync_error TEXT",
         }},
        {"v12_invoice_standalone_credit",
         {
             "ALTER TABLE draft_invoice ADD COLUMN is_standalone_credit_note INTEGER",
         }},
        {"v13_invoice_editor_fields",
         {
             "ALTER TABLE draft_invoice ADD COLUMN template_id TEXT",
             "ALTER TABLE draft_invoice ADD COLUMN invoice_email TEXT",
             "ALTER TABLE draft_invoice ADD COLUMN ideal_enabled INTEGER",
             "ALTER TABLE draft_invoice ADD COLUMN internal_note TEXT",
             "ALTER TABLE draft_invoice ADD COLUMN payment_terms_override INTEGER",
         }},
        {"v14_invoice_free_text",
         {
             "ALTER TABLE draft_invoice ADD COLUMN free_text TEXT",
         }},
        {"v15_org_settings_sync_fields",
         {
             "ALTER TABLE org_settings ADD COLUMN email_provider TEXT",
             "ALTER TABLE org_settings ADD COLUMN email_provider_fallback TEXT",
             "ALTER TABLE org_settings ADD COLUMN reply_to_email TEXT",
             "ALTER TABLE org_settings ADD COLUMN mirabo_scan_enabled INTEGER",
             "ALTER TABLE org_settings ADD COLUMN google_fonts_enabled INTEGER",
         }},
        {"v16_invoice_schedule_write",
         {
             "ALTER TABLE invoice_schedule ADD COLUMN local_modified_at TEXT",
             "ALTER TABLE invoice_schedule ADD COLUMN last_sync_error TEXT",
             "ALTER TABLE invoice_schedule ADD COLUMN deleted_at TEXT",
         }},
        {"v17_invoice_schedule_v2",
         {
             "ALTER TABLE invoice_schedule ADD COLUMN schedule_type TEXT NOT NULL DEFAULT 'hourly'",
             "ALTER TABLE invoice_schedule ADD COLUMN billing_moment TEXT NOT NULL DEFAULT 'advance'",
             "ALTER TABLE invoice_schedule ADD COLUMN lines TEXT NOT NULL DEFAULT '[]'",
             "ALTER TABLE invoice_schedule ADD COLUMN auto_send INTEGER NOT NULL DEFAULT 0",
             "ALTER TABLE invoice_schedule ADD COLUMN review_window_hours INTEGER NOT NULL DEFAULT 0",
             "ALTER TABLE invoice_schedule ADD COLUMN indexation_mode TEXT NOT NULL DEFAULT 'none'",
             "ALTER TABLE invoice_schedule ADD COLUMN indexation_percent_bps INTEGER",
             "ALTER TABLE invoice_schedule ADD COLUMN indexation_anchor TEXT NOT NULL DEFAULT 'jan_1'",
             "ALTER TABLE invoice_schedule ADD COLUMN last_indexed_at TEXT",
         }},
        {"v18_invoice_snapshot_data",
         {
             "ALTER TABLE draft_invoice ADD COLUMN snapshot_data TEXT",
         }},
        {"v19_portal_ideal_email_style",
         {
             "ALTER TABLE org_settings ADD COLUMN portal_link_enabled INTEGER",
             "ALTER TABLE org_settings ADD COLUMN ideal_enabled_default INTEGER",
             "ALTER TABLE org_settings ADD COLUMN invoice_email_style TEXT",
             "ALTER TABLE customer ADD COLUMN portal_link_enabled INTEGER",
         }},
        {"v20_email_template_style",
         {
             "ALTER TABLE email_template ADD COLUMN style TEXT",
         }},
        {"v21_invoice_portal_link",
         {
             "ALTER TABLE draft_invoice ADD COLUMN portal_link_enabled INTEGER",
         }},
        {"v22_portal_display_settings",
         {
             "ALTER TABLE org_settings ADD COLUMN portal_show_logo INTEGER",
             "ALTER TABLE org_settings ADD COLUMN portal_show_org_name INTEGER",
         }},
        {"v23_customer_language",
         {
             "ALTER TABLE customer ADD COLUMN language TEXT",
         }},
        {"v24_refused_change",
         {
             // A local change the server refused as a conflict, kept until the
             // user applies it again or lets it go.
             "CREATE TABLE refused_change (\n"
             "    idempotency_key TEXT PRIMARY KEY NOT NULL,\n"
             "    entity_type TEXT NOT NULL,\n"
             "    entity_id TEXT NOT NULL,\n"
             "    operation TEXT NOT NULL,\n"
             "    changed_fields TEXT,\n"
             "    payload TEXT NOT NULL,\n"
             "    queued_at TEXT NOT NULL,\n"
             "    server_revision INTEGER NOT NULL,\n"
             "    message TEXT NOT NULL\n"
             ")",
             "CREATE INDEX idx_refused_entity ON refused_change (entity_type, entity_id)",
         }},
        {"v25_database_owner",
         {
             // The organisation and user whose records the file holds: a
             // session of anybody else never reads or pushes them.
             "CREATE TABLE database_owner (\n"
             "    singleton INTEGER PRIMARY KEY NOT NULL CHECK (singleton = 1),\n"
             "    organization_id TEXT NOT NULL,\n"
             "    user_id TEXT NOT NULL\n"
             ")",
         }},
        {"v26_pull_history",
         {
             // The revision at which the server deleted a record: a pull that
             // goes over older pages again does not bring the record back.
             "CREATE TABLE pulled_deletion (\n"
             "    entity_type TEXT NOT NULL,\n"
             "    entity_id TEXT NOT NULL,\n"
             "    server_revision INTEGER NOT NULL,\n"
             "    PRIMARY KEY (entity_type, entity_id)\n"
             ") WITHOUT ROWID",
             // A server version of a record that a pull passed over while the
             // row held local edits (from_cursor: where that page began, NULL
             // at the beginning), or that the row is to take once its local
             // edits are let go (due), also at the revision the row holds.
             "CREATE TABLE passed_server_version (\n"
             "    entity_type TEXT NOT NULL,\n"
             "    entity_id TEXT NOT NULL,\n"
             "    server_revision INTEGER NOT NULL,\n"
             "    from_cursor TEXT,\n"
             "    cursor_order INTEGER NOT NULL DEFAULT 0,\n"
             "    rewind INTEGER NOT NULL DEFAULT 0,\n"
             "    due INTEGER NOT NULL DEFAULT 0,\n"
             "    PRIMARY KEY (entity_type, entity_id)\n"
             ")",
             "CREATE INDEX idx_passed_server_version_order ON passed_server_version (cursor_order)",
             // The start of every pass looks for rows left in a local state.
             "CREATE INDEX idx_contact_person_sync ON contact_person (sync_state)",
             "CREATE INDEX idx_invoice_line_sync ON invoice_line (sync_state)",
             "CREATE INDEX idx_credit_note_sync ON credit_note (sync_state)",
             "CREATE INDEX idx_invoice_schedule_sync ON invoice_schedule (sync_state)",
         }},
        {"v27_local_state_bookkeeping",
         {
             // A row whose own values were let go waits for the server's
             // version (let_go): it is not synced until that version lands.
             "ALTER TABLE passed_server_version ADD COLUMN let_go INTEGER NOT NULL DEFAULT 0",
             // A tombstone settled on a deletion's revision is a deletion the
             // server made: a later pull over older pages does not bring the
             // record back, as for deletions pulled since.
             "INSERT OR IGNORE INTO pulled_deletion (entity_type, entity_id, server_revision)\n"
             "SELECT 'customer', id, revision FROM customer WHERE deleted_at IS NOT NULL AND sync_state = 'synced'\n"
             "UNION ALL SELECT 'contact', id, revision FROM contact_person WHERE deleted_at IS NOT NULL AND sync_state = 'synced'\n"
             "UNION ALL SELECT 'draftInvoice', id, revision FROM draft_invoice WHERE deleted_at IS NOT NULL AND sync_state = 'synced'\n"
             "UNION ALL SELECT 'invoiceLine', id, revision FROM invoice_line WHERE deleted_at IS NOT NULL AND sync_state = 'synced'\n"
             "UNION ALL SELECT 'creditNote', id, revision FROM credit_note WHERE deleted_at IS NOT NULL AND sync_state = 'synced'\n"
             "UNION ALL SELECT 'invoiceSchedule', id, revision FROM invoice_schedule WHERE deleted_at IS NOT NULL AND sync_state = 'synced'",
             // Only the rows in a state other than synced are looked up by
             // their state; a pulled row (synced) costs no index entry.
             "DROP INDEX IF EXISTS idx_contact_person_sync",
             "DROP INDEX IF EXISTS idx_invoice_line_sync",
             "DROP INDEX IF EXISTS idx_credit_note_sync",
             "DROP INDEX IF EXISTS idx_invoice_schedule_sync",
             "CREATE INDEX idx_contact_person_local ON contact_person (sync_state) WHERE sync_state <> 'synced'",
             "CREATE INDEX idx_invoice_line_local ON invoice_line (sync_state) WHERE sync_state <> 'synced'",
             "CREATE INDEX idx_credit_note_local ON credit_note (sync_state) WHERE sync_state <> 'synced'",
             "CREATE INDEX idx_invoice_schedule_local ON invoice_schedule (sync_state) WHERE sync_state <> 'synced'",
         }},
        {"v28_let_go_fields",
         {
             // The fields whose values a row waiting for the server's version
             // let go (a JSON array of payload keys): the server's value of
             // those is unknown here, of the others it is the row's.
             "ALTER TABLE passed_server_version ADD COLUMN let_go_fields TEXT",
         }},
        {"v29_refused_change_reason",
         {
             // Why a change is kept: refused by the server ('refused'), an
             // editor's value that met a newer version ('changedElsewhere'),
             // or an edit of a record the server deleted ('deletedElsewhere').
             // The banners choose their sentence by it, never by the message,
             // which for a refusal holds the server's own words.
             "ALTER TABLE refused_change ADD COLUMN reason TEXT NOT NULL DEFAULT 'refused'",
             "UPDATE refused_change SET reason = 'changedElsewhere'\n"
             "WHERE message = 'Een veld dat je wijzigde is intussen elders gewijzigd'",
             "UPDATE refused_change SET reason = 'deletedElsewhere'\n"
             "WHERE EXISTS (SELECT 1 FROM pulled_deletion d WHERE d.entity_type = refused_change.entity_type\n"
             "              AND d.entity_id = refused_change.entity_id\n"
             "              AND d.server_revision = refused_change.server_revision)",
         }},
        {"v30_refused_change_order",
         {
             // Every settled row asks for the newest kept change of its
             // record: read in the index's order, not sorted apart each time.
             "DROP INDEX IF EXISTS idx_refused_entity",
             "CREATE INDEX idx_refused_entity ON refused_change (entity_type, entity_id, queued_at)",
         }},
        {"v31_set_aside_change",
         {
             // An outbox row that holds no change of an editable record (a
             // payload that is no JSON, a kind no editor writes), set aside
             // so that the rest is sent: its columns as the outbox stored them
             // (without types, so that nothing of them is converted), and why.
             "CREATE TABLE set_aside_change (\n"
             "    idempotency_key,\n"
             "    entity_type,\n"
             "    entity_id,\n"
             "    operation,\n"
             "    client_revision,\n"
             "    base_server_revision,\n"
             "    changed_fields,\n"
             "    payload,\n"
             "    client_timestamp,\n"
             "    created_at,\n"
             "    reason TEXT NOT NULL,\n"
             "    set_aside_at TEXT NOT NULL\n"
             ")",
         }},
        {"v32_passed_server_change",
         {
             // The server's version a pull passed over, as it was pulled: once
             // the row is to take it, the coming pull applies it from here
             // (replay) rather than going over the pages after it again.
             "ALTER TABLE passed_server_version ADD COLUMN server_change TEXT",
             "ALTER TABLE passed_server_version ADD COLUMN replay INTEGER NOT NULL DEFAULT 0",
         }},
        {"v33_remade_record",
         {
             // A record kept here after the server deleted it is made again
             // under a new id: what still names the old id (an open page, a
             // link) finds the new record through this.
             "CREATE TABLE remade_record (\n"
             "    entity_type TEXT NOT NULL,\n"
             "    old_id TEXT NOT NULL,\n"
             "    new_id TEXT NOT NULL,\n"
             "    PRIMARY KEY (entity_type, old_id)\n"
             ") WITHOUT ROWID",
         }},
        {"v34_kept_server_values",
         {
             // The server's values of a synced row as they were at its first
             // local edit, at the revision it held: letting that edit go
             // with no newer server version known puts them back, so that the
             // record is settled without pulling the organisation again. A
             // local edit always stamps local_modified_at and a pull never
             // does. Each first edit of a synced row replaces what was kept,
             // and the values are read only at the revision they were kept
             // at, so those of a row synced since (at a later revision) are
             // never read; they go with the row. A column added after this
             // keeps no value here: a let-go field missing from the values is
             // pulled again as before.
             "CREATE TABLE kept_server_values (\n"
             "    entity_type TEXT NOT NULL,\n"
             "    entity_id TEXT NOT NULL,\n"
             "    server_revision INTEGER NOT NULL,\n"
             "    server_values TEXT NOT NULL,\n"
             "    PRIMARY KEY (entity_type, entity_id)\n"
             ") WITHOUT ROWID",
             "CREATE TRIGGER keep_server_values_customer BEFORE UPDATE OF local_modified_at ON customer\n"
             "WHEN OLD.sync_state = 'synced' AND NEW.local_modified_at IS NOT OLD.local_modified_at\n"
             "BEGIN INSERT OR REPLACE INTO kept_server_values VALUES ('customer', OLD.id, OLD.revision, json_object(\n"
             "    'organization_id', OLD.organization_id, 'company_name', OLD.company_name, 'vat_number', OLD.vat_number,\n"
             "    'kvk_number', OLD.kvk_number, 'street', OLD.street, 'house_number', OLD.house_number,\n"
             "    'postcode', OLD.postcode, 'city', OLD.city, 'country', OLD.country,\n"
             "    'contact_type', OLD.contact_type, 'vat_rate_override', OLD.vat_rate_override, 'payment_terms_override', OLD.payment_terms_override,\n"
             "    'ideal_enabled', OLD.ideal_enabled, 'default_email_body', OLD.default_email_body, 'billing_email', OLD.billing_email,\n"
             "    'known_iban', OLD.known_iban, 'default_hourly_rate', OLD.default_hourly_rate, 'email_template_id', OLD.email_template_id,\n"
             "    'archived', OLD.archived, 'created_at', OLD.created_at, 'updated_at', OLD.updated_at,\n"
             "    'deleted_at', OLD.deleted_at, 'server_modified_at', OLD.server_modified_at, 'avatar_url', OLD.avatar_url,\n"
             "    'portal_link_enabled', OLD.portal_link_enabled, 'language', OLD.language\n"
             "   )); END",
             "CREATE TRIGGER drop_server_values_customer AFTER DELETE ON customer\n"
             "BEGIN DELETE FROM kept_server_values WHERE entity_type = 'customer' AND entity_id = OLD.id; END",
             "CREATE TRIGGER keep_server_values_contact_person BEFORE UPDATE OF local_modified_at ON contact_person\n"
             "WHEN OLD.sync_state = 'synced' AND NEW.local_modified_at IS NOT OLD.local_modified_at\n"
             "BEGIN INSERT OR REPLACE INTO kept_server_values VALUES ('contact', OLD.id, OLD.revision, json_object(\n"
             "    'contact_id', OLD.contact_id, 'name', OLD.name, 'email', OLD.email,\n"
             "    'phone', OLD.phone, 'is_primary', OLD.is_primary, 'is_invoice_contact', OLD.is_invoice_contact,\n"
             "    'created_at', OLD.created_at, 'avatar_url', OLD.avatar_url, 'server_modified_at', OLD.server_modified_at,\n"
             "    'deleted_at', OLD.deleted_at\n"
             "   )); END",
             "CREATE TRIGGER drop_server_values_contact_person AFTER DELETE ON contact_person\n"
             "BEGIN DELETE FROM kept_server_values WHERE entity_type = 'contact' AND entity_id = OLD.id; END",
             "CREATE TRIGGER keep_server_values_draft_invoice BEFORE UPDATE OF local_modified_at ON draft_invoice\n"
             "WHEN OLD.sync_state = 'synced' AND NEW.local_modified_at IS NOT OLD.local_modified_at\n"
             "BEGIN INSERT OR REPLACE INTO kept_server_values VALUES ('draftInvoice', OLD.id, OLD.revision, json_object(\n"
             "    'organization_id', OLD.organization_id, 'customer_id', OLD.customer_id, 'invoice_number', OLD.invoice_number,\n"
             "    'local_draft_number', OLD.local_draft_number, 'status', OLD.status, 'issue_date', OLD.issue_date,\n"
             "    'due_date', OLD.due_date, 'reference_number', OLD.reference_number, 'project_description', OLD.project_description,\n"
             "    'vat_treatment', OLD.vat_treatment, 'subtotal_cents', OLD.subtotal_cents, 'vat_cents', OLD.vat_cents,\n"
             "    'total_cents', OLD.total_cents, 'scheduled_send_at', OLD.scheduled_send_at, 'credited_invoice_id', OLD.credited_invoice_id,\n"
             "    'sent_at', OLD.sent_at, 'paid_at', OLD.paid_at, 'pdf_path', OLD.pdf_path,\n"
             "    'mollie_payment_id', OLD.mollie_payment_id, 'email_bounced', OLD.email_bounced, 'bounce_reason', OLD.bounce_reason,\n"
             "    'invoice_type', OLD.invoice_type, 'auto_generated', OLD.auto_generated, 'schedule_id', OLD.schedule_id,\n"
             "    'incoming_invoice_id', OLD.incoming_invoice_id, 'layout_config', OLD.layout_config, 'created_at', OLD.created_at,\n"
             "    'updated_at', OLD.updated_at, 'deleted_at', OLD.deleted_at, 'server_modified_at', OLD.server_modified_at,\n"
             "    'is_standalone_credit_note', OLD.is_standalone_credit_note, 'template_id', OLD.template_id, 'invoice_email', OLD.invoice_email,\n"
             "    'ideal_enabled', OLD.ideal_enabled, 'internal_note', OLD.internal_note, 'payment_terms_override', OLD.payment_terms_override,\n"
             "    'free_text', OLD.free_text, 'snapshot_data', OLD.snapshot_data, 'portal_link_enabled', OLD.portal_link_enabled\n"
             "   )); END",
             "CREATE TRIGGER drop_server_values_draft_invoice AFTER DELETE ON draft_invoice\n"
             "BEGIN DELETE FROM kept_server_values WHERE entity_type = 'draftInvoice' AND entity_id = OLD.id; END",
             "CREATE TRIGGER keep_server_values_invoice_line BEFORE UPDATE OF local_modified_at ON invoice_line\n"
             "WHEN OLD.sync_state = 'synced' AND NEW.local_modified_at IS NOT OLD.local_modified_at\n"
             "BEGIN INSERT OR REPLACE INTO kept_server_values VALUES ('invoiceLine', OLD.id, OLD.revision, json_object(\n"
             "    'invoice_id', OLD.invoice_id, 'sort_order', OLD.sort_order, 'description', OLD.description,\n"
             "    'line_mode', OLD.line_mode, 'quantity_hundredths', OLD.quantity_hundredths, 'unit_price_cents', OLD.unit_price_cents,\n"
             "    'amount_cents', OLD.amount_cents, 'vat_treatment_override', OLD.vat_treatment_override, 'line_total_cents', OLD.line_total_cents,\n"
             "    'created_at', OLD.created_at, 'updated_at', OLD.updated_at, 'deleted_at', OLD.deleted_at,\n"
             "    'server_modified_at', OLD.server_modified_at\n"
             "   )); END",
             "CREATE TRIGGER drop_server_values_invoice_line AFTER DELETE ON invoice_line\n"
             "BEGIN DELETE FROM kept_server_values WHERE entity_type = 'invoiceLine' AND entity_id = OLD.id; END",
             "CREATE TRIGGER keep_server_values_credit_note BEFORE UPDATE OF local_modified_at ON credit_note\n"
             "WHEN OLD.sync_state = 'synced' AND NEW.local_modified_at IS NOT OLD.local_modified_at\n"
             "BEGIN INSERT OR REPLACE INTO kept_server_values VALUES ('creditNote', OLD.id, OLD.revision, json_object(\n"
             "    'organization_id', OLD.organization_id, 'customer_id', OLD.customer_id, 'invoice_number', OLD.invoice_number,\n"
             "    'status', OLD.status, 'issue_date', OLD.issue_date, 'due_date', OLD.due_date,\n"
             "    'reference_number', OLD.reference_number, 'vat_treatment', OLD.vat_treatment, 'subtotal_cents', OLD.subtotal_cents,\n"
             "    'vat_cents', OLD.vat_cents, 'total_cents', OLD.total_cents, 'credited_invoice_id', OLD.credited_invoice_id,\n"
             "    'sent_at', OLD.sent_at, 'created_at', OLD.created_at, 'updated_at', OLD.updated_at,\n"
             "    'deleted_at', OLD.deleted_at, 'server_modified_at', OLD.server_modified_at\n"
             "   )); END",
             "CREATE TRIGGER drop_server_values_credit_note AFTER DELETE ON credit_note\n"
             "BEGIN DELETE FROM kept_server_values WHERE entity_type = 'creditNote' AND entity_id = OLD.id; END",
             "CREATE TRIGGER keep_server_values_invoice_schedule BEFORE UPDATE OF local_modified_at ON invoice_schedule\n"
             "WHEN OLD.sync_state = 'synced' AND NEW.local_modified_at IS NOT OLD.local_modified_at\n"
             "BEGIN INSERT OR REPLACE INTO kept_server_values VALUES ('invoiceSchedule', OLD.id, OLD.revision, json_object(\n"
             "    'organization_id', OLD.organization_id, 'customer_id', OLD.customer_id, 'billing_mode', OLD.billing_mode,\n"
             "    'units_per_week', OLD.units_per_week, 'rate_cents', OLD.rate_cents, 'workdays', OLD.workdays,\n"
             "    'billing_frequency', OLD.billing_frequency, 'billing_day', OLD.billing_day, 'billing_time', OLD.billing_time,\n"
             "    'invoice_description_template', OLD.invoice_description_template, 'description_template', OLD.description_template, 'start_date', OLD.start_date,\n"
             "    'active', OLD.active, 'created_at', OLD.created_at, 'updated_at', OLD.updated_at,\n"
             "    'server_modified_at', OLD.server_modified_at, 'deleted_at', OLD.deleted_at, 'schedule_type', OLD.schedule_type,\n"
             "    'billing_moment', OLD.billing_moment, 'lines', OLD.lines, 'auto_send', OLD.auto_send,\n"
             "    'review_window_hours', OLD.review_window_hours, 'indexation_mode', OLD.indexation_mode, 'indexation_percent_bps', OLD.indexation_percent_bps,\n"
             "    'indexation_anchor', OLD.indexation_anchor, 'last_indexed_at', OLD.last_indexed_at\n"
             "   )); END",
             "CREATE TRIGGER drop_server_values_invoice_schedule AFTER DELETE ON invoice_schedule\n"
             "BEGIN DELETE FROM kept_server_values WHERE entity_type = 'invoiceSchedule' AND entity_id = OLD.id; END",
         }},
    };
}

}  // namespace brevanto
