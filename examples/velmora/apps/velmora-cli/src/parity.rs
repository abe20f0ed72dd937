//! The front-end parity table: which commands each front end offers.

use std::collections::BTreeSet;

/// The commands of the command-line front end.
pub const COMMANDS: &[&str] = &["parity", "version"];

/// The front ends compared, each with the commands it offers.
fn front_ends() -> [(&'static str, &'static [&'static str]); 3] {
    [
        ("velmora-cli", COMMANDS),
        ("velmora-ui-egui", velmora_ui_egui::COMMANDS),
        ("velmora-web", velmora_web::COMMANDS),
    ]
}

/// The Markdown text of docs/parity.md: one row per command that any front
/// end offers, in alphabetical order, and one column per front end.
pub fn table() -> String {
    let front_ends = front_ends();
    let commands: BTreeSet<&str> = front_ends
        .iter()
        .flat_map(|(_, commands)| commands.iter().copied())
        .collect();
    let mut header = vec!["Command"];
    header.extend(front_ends.iter().map(|(name, _)| *name));
    let mut rows = vec![row(&header), row(&vec!["---"; header.len()])];
    for command in commands {
        let mut cells = vec![format!("`{command}`")];
        for (_, offered) in &front_ends {
            let cell = if offered.contains(&command) {
                "yes"
            } else {
                "no"
            };
            cells.push(cell.to_string());
        }
        rows.push(row(&cells));
    }
    format!(
        "# Front-end parity\n\n\
         Written by `velmora-cli parity --write docs/parity.md`; do not edit.\n\n\
         {}\n",
        rows.join("\n")
    )
}

/// One row of a Markdown table.
fn row<S: AsRef<str>>(cells: &[S]) -> String {
    let cells: Vec<&str> = cells.iter().map(AsRef::as_ref).collect();
    format!("| {} |", cells.join(" | "))
}

#[cfg(test)]
mod tests {
    use super::table;

    #[test]
    fn has_a_row_per_command_and_a_column_per_front_end() {
        let text = table();
        assert!(text.contains("| Command | velmora-cli | velmora-ui-egui | velmora-web |\n"));
        assert!(text.contains("\n| --- | --- | --- | --- |\n"));
        assert!(text.contains("| `play` | no | yes | yes |\n"));
        assert!(text.contains("| `parity` | yes | no | no |\n"));
        assert!(text.ends_with("| `version` | yes | no | no |\n"));
    }
}
